// The build's own update settings, the real program file and the real restart.
//
// This file is the only one that reads the generated settings header, and the
// only thing it defines is built_in_setup(). The core library carries it with
// the build's settings; a program that needs other settings compiled in (the
// release-test program of the end-to-end tests) compiles this same file into
// itself with its own header first on the include path. The linker then takes
// the program's definition and never pulls this file's copy out of the core
// archive, so nothing else of the core is compiled twice.

#include "common/app_identity.hpp"
#include "update/own_executable.hpp"
#include "update/restart.hpp"
#include "update/update_check.hpp"
#include "update/update_settings.hpp"

namespace voxtane::update {

UpdateSetup built_in_setup() {
    UpdateSetup setup;
    setup.check_on = built_in_check_on;
    setup.endpoint = std::string(built_in_endpoint);
    setup.public_key = std::string(built_in_public_key);
    setup.running_version = std::string(app_version);
    setup.program_file = own_executable;
    setup.restart = restart_program;
    return setup;
}

}  // namespace voxtane::update
