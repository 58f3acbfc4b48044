#include <iostream>
#include <string_view>

#include "shell/app_identity.hpp"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::cout << voxtane::product_name << ' ' << voxtane::app_version << '\n';
            return 0;
        }
    }
    std::cerr << "error while running the desktop app: the window is not built yet\n";
    return 101;
}
