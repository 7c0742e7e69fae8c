// Matching captured system-log lines by level and by the text after the house prefix.
#include "support/LogMatch.h"

#include <vector>

namespace ruvov3test {
namespace {

// Splits "file, function, line, message" at its first three ", ".
bool SplitPrefix(const std::string& text, std::string& function, std::string& message) {
    // For "a.cpp, Run, 12, x, y" the separators are found at 5, 10 and 14, so function is the 3
    // characters from 7, "Run", and message is everything from 16, "x, y". Later separators stay
    // in the message, and a text with fewer than three is refused with both outputs untouched.
    size_t first = text.find(", ");
    if (first == std::string::npos) return false;
    size_t second = text.find(", ", first + 2);
    if (second == std::string::npos) return false;
    size_t third = text.find(", ", second + 2);
    if (third == std::string::npos) return false;
    function = text.substr(first + 2, second - first - 2);
    message = text.substr(third + 2);
    return true;
}

// The function in the prefix of the first line whose message matches.
template <typename Match>
std::string FirstFunction(const LogCapture& capture, Match match) {
    // Lines() returns a copy, which the loop keeps alive until it ends. Lines without the prefix
    // are skipped, so match sees only message text, never the file or function name.
    for (const LogLine& line : capture.Lines()) {
        std::string function;
        std::string text;
        if (SplitPrefix(line.text, function, text) && match(text)) return function;
    }
    return std::string();
}

}  // namespace

size_t CountMessage(const LogCapture& capture, LogLevel level, const std::string& message) {
    size_t count = 0;
    for (const LogLine& line : capture.Lines()) {
        std::string function;
        std::string text;
        // The split must succeed before text is compared; otherwise text would still be empty and
        // could equal an empty message.
        if (line.level == level && SplitPrefix(line.text, function, text) && text == message) ++count;
    }
    return count;
}

size_t CountMessageStart(const LogCapture& capture, const std::string& head) {
    size_t count = 0;
    for (const LogLine& line : capture.Lines()) {
        std::string function;
        std::string text;
        // rfind limited to position 0 tests only the beginning of the text, so an empty head
        // matches every line that has the prefix.
        if (SplitPrefix(line.text, function, text) && text.rfind(head, 0) == 0) ++count;
    }
    return count;
}

std::string FunctionOf(const LogCapture& capture, const std::string& message) {
    // The level is not compared, so a line of another level with the same text can be the one that
    // answers.
    return FirstFunction(capture, [&message](const std::string& text) { return text == message; });
}

std::string FunctionOfStart(const LogCapture& capture, const std::string& head) {
    return FirstFunction(capture, [&head](const std::string& text) { return text.rfind(head, 0) == 0; });
}

}  // namespace ruvov3test
