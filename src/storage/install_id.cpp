/*
 * Checks an id's shape by its length and a lowercase hex character set.
 */
#include "storage/install_id.hpp"

namespace voxtane {

bool is_install_id(std::string_view id) {
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace voxtane
