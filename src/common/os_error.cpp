/*
 * Maps an errno value to its message through the generic error category.
 */
#include "common/os_error.hpp"

#include <system_error>

namespace voxtane {

std::string os_error_text(int error_number) {
    return std::generic_category().message(error_number);
}

}  // namespace voxtane
