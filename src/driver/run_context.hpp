// Everything one verification run owns. A fresh object is made for every
// run, so runs in different threads never share state.
#pragma once

#include "diagnostics/relational_state.hpp"
#include "dictionary/dictionary.hpp"
#include "driver/driver_state.hpp"
#include "driver/verify_options.hpp"
#include "external/external_state.hpp"
#include "itext/streams.hpp"
#include "report/events_file.hpp"
#include "report/listing.hpp"
#include "report/messages.hpp"
#include "source/source_reader.hpp"
#include "specs/specs_state.hpp"

namespace zelt {

struct run_context {
    driver_state drv;
    options_state opt;
    message_state msg;
    events_state events;
    listing_state lst;
    source_state src;
    dictionary_state dict;
    itext_state it;
    external_state ext;
    specs_state specs;
    relational_state rel;
    verify_options* options = nullptr;  // the caller's record
};

}  // namespace zelt
