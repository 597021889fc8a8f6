/*
 * Turns docking perspective texts into entries and back, scaling the pane sizes on the way. Text
 * is cut at '|' into entries, at ';' into items and at the first '=' into key and value. Entries
 * that are not panes keep their raw text and are written back as they were, in the same order.
 * Both directions multiply by the given scale, so a round trip needs a factor one way and its
 * reciprocal the other.
 */
#include "app/dravik/layout/AuiLayoutUtil.h"

#include <cmath>
#include <cstdlib>

namespace {
std::string trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    // Text of whitespace alone ends here; substr with npos as its start would throw.
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Keeps empty parts: "a|b|" gives "a", "b" and an empty one, and empty text gives one empty part.
// Callers have to skip those they don't want.
std::vector<std::string> split(const std::string& text, char separator, bool trimParts) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        parts.push_back(trimParts ? trim(part) : part);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

}  // namespace

namespace AuiLayoutUtil {

// Rounded rather than truncated: a size stored divided by the scale and loaded multiplied by it
// then comes back unchanged, so a saved layout does not shrink a pixel on every run.
int32_t scaleSize(int32_t value, float scale) {
    // Scaling the unset mark by 2 would make it -2, which no longer reads as unset. For other
    // values, 101 stored with 1/1.5 becomes 67, and 67 * 1.5 = 100.5 rounds back to 101.
    if (value == -1) return -1;
    return static_cast<int32_t>(std::lround(static_cast<double>(value) * scale));
}

void parsePerspective(const std::string& text, float scale, std::vector<AuiPaneLayout>& out) {
    for (const std::string& entryText : split(text, '|', false)) {
        if (entryText.empty()) continue;
        AuiPaneLayout entry;
        std::vector<std::string> items = split(entryText, ';', true);
        bool decided = false;
        // The first item containing either word decides the kind of the entry, by substring, so
        // the order of the items matters.
        for (const std::string& item : items) {
            if (item.find("dock_size") != std::string::npos) {
                entry.raw = entryText;
                // "dock_size(" is 10 characters long, so index 10 is the direction digit:
                // "dock_size(4,0,0)=200" gives "4".
                entry.name = item.size() > 10 ? std::string(1, item[10]) : std::string();
                entry.isDockSize = true;
                decided = true;
                break;
            }
            if (item.find("name") != std::string::npos) {
                // Skips the 5 characters of "name="; a shorter item gives an empty name.
                entry.name = item.size() > 5 ? item.substr(5) : std::string();
                entry.isPane = true;
                decided = true;
                break;
            }
        }
        // An entry of neither kind keeps its text too, so that buildPerspective can write it back.
        if (!decided) entry.raw = entryText;
        if (entry.isPane) {
            struct Field {
                const char* key;
                int32_t AuiPaneLayout::*member;
            };
            static const Field fields[] = {
                {"state", &AuiPaneLayout::state},       {"dir", &AuiPaneLayout::dir},
                {"layer", &AuiPaneLayout::layer},       {"row", &AuiPaneLayout::row},
                {"pos", &AuiPaneLayout::pos},           {"prop", &AuiPaneLayout::prop},
                {"bestw", &AuiPaneLayout::bestw},       {"besth", &AuiPaneLayout::besth},
                {"minw", &AuiPaneLayout::minw},         {"minh", &AuiPaneLayout::minh},
                {"maxw", &AuiPaneLayout::maxw},         {"maxh", &AuiPaneLayout::maxh},
                {"floatx", &AuiPaneLayout::floatx},     {"floaty", &AuiPaneLayout::floaty},
                {"floatw", &AuiPaneLayout::floatw},     {"floath", &AuiPaneLayout::floath},
                {"comparew", &AuiPaneLayout::comparew}, {"compareh", &AuiPaneLayout::compareh},
            };
            // Items are matched by their exact key: a name such as "Project Browser" must not
            // count as a "row" item.
            for (const std::string& item : items) {
                // Only the first '=' separates, so a caption may contain more of them.
                size_t equals = item.find('=');
                if (equals == std::string::npos) continue;
                std::string key = trim(item.substr(0, equals));
                std::string value = item.substr(equals + 1);
                if (key == "caption") {
                    entry.caption = value;
                    continue;
                }
                for (const Field& field : fields) {
                    if (key == field.key) {
                        // Text that is not a number gives 0, while a key that is absent leaves the
                        // default of AuiPaneLayout. Unknown keys match no field and are ignored.
                        entry.*field.member = std::atoi(value.c_str());
                        break;
                    }
                }
            }
            // Runs after all items are read, so absent sizes are still -1. Floating positions
            // (floatx, floaty) are not scaled, and buildPerspective must scale the same set of
            // fields.
            for (int32_t AuiPaneLayout::*size :
                 {&AuiPaneLayout::bestw, &AuiPaneLayout::besth, &AuiPaneLayout::minw, &AuiPaneLayout::minh,
                  &AuiPaneLayout::maxw, &AuiPaneLayout::maxh, &AuiPaneLayout::floatw, &AuiPaneLayout::floath,
                  &AuiPaneLayout::comparew, &AuiPaneLayout::compareh})
                entry.*size = scaleSize(entry.*size, scale);
        }
        out.push_back(entry);
    }
}

std::string buildPerspective(const std::vector<AuiPaneLayout>& panes, float scale, bool withCompare) {
    std::string text;
    auto number = [](int32_t value) { return std::to_string(value); };
    for (const AuiPaneLayout& p : panes) {
        if (!p.isPane) {
            text += p.raw;
            text += '|';
            continue;
        }
        // The name has to come first: parsePerspective stops at the first item containing "name",
        // and a caption such as "Rename" ahead of it would be taken for the name.
        text += "name=" + p.name + ";caption=" + p.caption + ";state=" + number(p.state) + ";dir=" + number(p.dir) +
                ";layer=" + number(p.layer) + ";row=" + number(p.row) + ";pos=" + number(p.pos) +
                ";prop=" + number(p.prop) + ";bestw=" + number(scaleSize(p.bestw, scale)) +
                ";besth=" + number(scaleSize(p.besth, scale)) + ";minw=" + number(scaleSize(p.minw, scale)) +
                ";minh=" + number(scaleSize(p.minh, scale)) + ";maxw=" + number(scaleSize(p.maxw, scale)) +
                ";maxh=" + number(scaleSize(p.maxh, scale)) + ";floatx=" + number(p.floatx) +
                ";floaty=" + number(p.floaty) + ";floatw=" + number(scaleSize(p.floatw, scale)) +
                ";floath=" + number(scaleSize(p.floath, scale));
        // Without these fields, parsing the text again leaves both compare sizes at -1.
        if (withCompare)
            text += ";comparew=" + number(scaleSize(p.comparew, scale)) +
                    ";compareh=" + number(scaleSize(p.compareh, scale));
        // The last entry is closed as well; parsePerspective drops the empty part that follows it.
        text += '|';
    }
    return text;
}

}  // namespace AuiLayoutUtil
