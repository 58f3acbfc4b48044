#pragma once
// The deleter of std::unique_ptr for a C library's handle: releases it with
// the function its API names, e.g.
//   std::unique_ptr<CURL, ReleaseWith<curl_easy_cleanup>>

namespace voxtane {

template <auto Release>
struct ReleaseWith {
    void operator()(auto* handle) const { Release(handle); }
};

}  // namespace voxtane
