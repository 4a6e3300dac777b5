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

// The top-level members of an object's text as (key with its quotes, value), or the elements of
// an array's text; false for text that does not split (the pieces are not checked).
bool SplitObject(std::string_view text,
                 std::vector<std::pair<std::string_view, std::string_view>>& members);
bool SplitArray(std::string_view text, std::vector<std::string_view>& elements);

// The patch that turns the description before (checked JSON) into now; none when now does not
// split or a piece of it is not JSON, or when the patch would be no smaller than now.
std::optional<std::string> DescriptionPatch(std::string_view before, std::string_view now);

// True when the text is one JSON value.
bool IsJson(std::string_view text);

}  // namespace morvel::host
