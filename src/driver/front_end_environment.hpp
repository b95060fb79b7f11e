// What the front ends (the command line and the editor library) take from
// the process and hand to a run: environment variables, the current
// directory, the functions of the hosting editor, the installed message
// files and the profile's place. The verifier core reads none of these
// itself.
#pragma once

#include <memory>
#include <string>

#include "driver/driver.hpp"
#include "driver/editor_link.hpp"
#include "driver/verify_options.hpp"

namespace zelt {

class message_catalog;

// VORNTMPDIR: the folder of events files and default listings (empty when
// unset; a value longer than 256 characters is not used, since cutting it
// would name another folder).
std::string temp_directory_from_environment();

// `name` in the current directory ("GRPFCOMP.CNF", "RPGHSPEC.RPG").
std::string current_directory_file(const std::string& name);

// The Edit* functions exported by the hosting process.
edit_api resolve_edit_api();

// The message file "ZPVRLV1.MSG": $ZELT_MESSAGES, then beside the running
// binary (../share/zelt, ./messages, ../messages), the installed data
// directory and the source tree. Empty or null when none can be read.
std::string locate_message_file();
std::shared_ptr<const message_catalog> load_installed_catalog();
// Another file of the message directory ("zpvrcocd.msg"): beside
// $ZELT_MESSAGES first, then the same places.
std::string locate_message_directory_file(const std::string& name);

// Fills what a run takes from the process: the catalog (the installed one
// when `in.catalog` is null), GRPFCOMP.CNF and RPGHSPEC.RPG of the current
// directory, VORNTMPDIR, the editor's functions when there is an editor,
// and the configuration file's complaints on standard error.
void take_process_inputs(run_inputs& in);

// The profile "ZPVCVORN.INI" in the user's configuration directory
// ($XDG_CONFIG_HOME/zelt when that is absolute, else $HOME/.config/zelt);
// empty when neither names a directory.
std::string default_profile_path();
// The profile operations on that profile.
bool load_options(verify_options& record);
int save_options(verify_options& record);

}  // namespace zelt
