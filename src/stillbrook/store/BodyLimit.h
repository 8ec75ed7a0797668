#pragma once
#include <cstddef>

namespace stillbrook {

// The largest answer body read for each kind of request, in bytes. A body
// past its limit is not read on: the transfer is aborted and fails with its
// own sentence, so no answer, cache entry or memo grows without bound.
namespace BodyLimit {
// Any request that names no limit of its own (AI answers, App Store Connect,
// the policy document).
inline constexpr std::size_t anyAnswer = 64u << 20;
// App Store and Google Play web pages: the store client's default.
inline constexpr std::size_t storePage = 8u << 20;
// Search API search and lookup answers (200 results with descriptions).
inline constexpr std::size_t storeData = 4u << 20;
// Search-hints property lists: a few kilobytes each.
inline constexpr std::size_t searchHints = 256u << 10;
// The largest of the store's: nothing the store client keeps is bigger.
inline constexpr std::size_t largestStored = storePage;
}  // namespace BodyLimit

}  // namespace stillbrook
