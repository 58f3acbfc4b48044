// A program that saves one of the program's files and is killed between
// writing the new file and renaming it into place, as a power cut or an
// out-of-memory kill would end it. Its argument names the file: "token",
// "state", "locale" or "window". Folders come from the environment.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "storage/data_folder.hpp"
#include "storage/saved_locale.hpp"
#include "storage/state_file.hpp"
#include "storage/token_store.hpp"
#include "storage/window_file.hpp"

// Every rename in this program goes here first: each save renames once, so
// the first rename is the end of the first save.
extern "C" int renameat(int, const char*, int, const char*) noexcept {
    ::kill(::getpid(), SIGKILL);
    ::pause();
    return -1;
}

int main(int argc, char** argv) {
    using namespace voxtane;
    if (argc != 3) {
        std::fputs("usage: save_then_die token|state|locale|window INSTALL_ID\n", stderr);
        return 2;
    }
    const std::string_view what = argv[1];
    init_token_folder();
    if (what == "token") (void)store_device_token(argv[2], "tok-killed-in-save");
    if (what == "state") (void)StateFile{}.change([](Stored& stored) { stored.last_sync_at = 1; });
    if (what == "locale") (void)save_locale("fr");
    if (what == "window") (void)save_saved_window(SavedWindow{WindowArea{1000, 700}, false});
    std::fputs("the save ended without a rename\n", stderr);
    return 1;
}
