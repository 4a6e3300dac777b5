// What the browser screen sends of a window whose description changed: only the parts that
// changed, so that a pin list of two thousand rows in which a few values moved costs a few rows
// on the wire. Descriptions are JSON objects written by the controls; the diff works on their
// text, splitting the top-level members and, for arrays, their elements, and compares the
// pieces as text. Every piece it hands out is checked to be JSON, since a description comes
// from whatever module owns the window.
//
// A patch is {"set": {key: value}, "drop": [key], "arrays": {key: {"len": N, "at": {"i":
// element}}}}: members set anew, members gone, and arrays cut or grown to N with the elements
// that differ.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvel::host {

// A description split into its members and, for members that are arrays, their elements, as
// offsets into its text: kept beside the text, so that the next diff splits only the new one.
struct DescriptionPieces {
  struct Member {
    std::string Key;  // with its quotes
    size_t At = 0;    // the value
    size_t Length = 0;
    bool Array = false;
    std::vector<std::pair<size_t, size_t>> Elements;  // (offset from At, length)
  };
  std::vector<Member> Members;
};

// The pieces of an object's text, found in one pass; none when it does not split (the pieces
// are not checked). Given the text before and its pieces, a member or array element that reads
// as it did is compared with its old text rather than parsed again.
std::optional<DescriptionPieces> SplitDescription(std::string_view text,
                                                  std::string_view before = {},
                                                  const DescriptionPieces* hint = nullptr);

// The patch that turns the description before (checked JSON) into now; none when now does not
// split or a piece of it is not JSON, or when the patch would be no smaller than now.
std::optional<std::string> DescriptionPatch(std::string_view before, std::string_view now);
// The same with both texts already split.
std::optional<std::string> DescriptionPatch(std::string_view before,
                                            const DescriptionPieces& beforePieces,
                                            std::string_view now,
                                            const DescriptionPieces& nowPieces);

// True when the text is one JSON value.
bool IsJson(std::string_view text);

}  // namespace morvel::host
