// zelt verify: verifies workstation source members and reports every
// diagnostic.
#pragma once

#include <string>
#include <vector>

#include "cli/host_options.hpp"

namespace CLI {
class App;
}

namespace zelt::cli {

struct verify_settings {
    std::vector<std::string> files;   // files and folders as given
    std::string events;
    std::string listing;
    bool source = false, xref = false, showcopy = false, profile = false;
    int genlvl = -1;            // -1: the run's own
    std::string format = "text";
    bool no_events = false;
    std::string color = "auto";
    bool caret = false, no_caret = false;
    int jobs = 0;                     // 0: one per core
    std::vector<std::string> include, exclude;
    std::string events_layout = "standard";
    std::string srtseq;               // empty: the profile's (or the default)
    std::string langid;
    host_options host;
};

// Declares the command and its options on `app`.
CLI::App* add_verify_command(CLI::App& app, verify_settings& s);

// Runs the command; answers the exit status.
int run_verify_command(const verify_settings& s);

}  // namespace zelt::cli
