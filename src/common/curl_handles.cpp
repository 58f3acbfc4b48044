#include "common/curl_handles.hpp"

#include <mutex>

namespace voxtane {

void init_curl_once() {
    static std::once_flag done;
    std::call_once(done, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace voxtane
