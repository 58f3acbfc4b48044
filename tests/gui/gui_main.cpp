// GTK must be initialised once, on the thread that then runs every test.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <iostream>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        std::cerr << "no display: run the GUI tests under xvfb-run\n";
        return 1;
    }
    return RUN_ALL_TESTS();
}
