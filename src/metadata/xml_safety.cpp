/*
 * Scans raw XML bytes before parsing, and walks the parsed tree after it, to bound nesting depth
 * and refuse DTD-style declarations. find_xml_tag_end is the shared tag scanner.
 * preflight_xml_depth uses it to step over each ordinary tag while counting open elements, and
 * cdata_positions uses it to skip tags while it records where CDATA sections start.
 * validate_xml_depth repeats the depth test on the tree with an explicit stack, so neither pass
 * recurses on the input's nesting.
 */
#include "metadata/xml_safety.h"

#include "base/depth_guard.h"

#include <utility>

namespace tessora::metadata::xml_safety {

namespace {

XmpError unterminated_construct() { return {XmpErrorKind::Unterminated, "unterminated XML construct"}; }
XmpError unterminated_tag() { return {XmpErrorKind::Unterminated, "unterminated XML tag"}; }
XmpError declarations_disabled() {
    return {XmpErrorKind::DeclarationRefused, "DTD and XML declarations other than comments or CDATA are disabled"};
}

bool is_tag_blank(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// The first test keeps the unsigned subtraction size() - pos from wrapping when pos lies past the
// end.
bool starts_with_at(std::string_view s, size_t pos, std::string_view prefix) {
    return pos <= s.size() && s.size() - pos >= prefix.size() && s.compare(pos, prefix.size(), prefix) == 0;
}

XmpError too_deep(size_t limit) { return {XmpErrorKind::TooDeep, "XML nesting depth exceeds " + std::to_string(limit)}; }

}  // namespace

// A quote of either kind hides every '>' until the same quote character closes it, and the first
// unquoted '>' ends the tag. Self-closing is decided by looking back from that '>' over tag
// blanks, never before start. For "<a/>" with start 1 this gives end 4 and self_closing true; "<a
// />" also gives true and "</a>" gives false.
Result<TagEnd, XmpError> find_xml_tag_end(std::string_view xml, size_t start) {
    char quote = 0;
    for (size_t i = start; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            bool self_closing = false;
            for (size_t k = i; k > start; --k) {
                const char b = xml[k - 1];
                if (is_tag_blank(b)) continue;
                self_closing = b == '/';
                break;
            }
            return TagEnd{i + 1, self_closing};
        }
    }
    return unexpected(unterminated_tag());
}

// Comments, CDATA sections and processing instructions are skipped whole up to their closing
// marker, and any other "<!" is refused. Every remaining '<' opens a tag. The depth test runs as
// soon as an opening tag raises the count, so the scan stops at the first tag that goes too deep
// without reading further.
Result<void, XmpError> preflight_xml_depth(std::string_view xml, size_t depth_limit) {
    size_t open = 0;
    size_t pos = 0;
    while (true) {
        const size_t lt = xml.find('<', pos);
        if (lt == std::string_view::npos) return {};
        if (starts_with_at(xml, lt, "<!--")) {
            const size_t close = xml.find("-->", lt + 4);
            if (close == std::string_view::npos) return unexpected(unterminated_construct());
            pos = close + 3;
            continue;
        }
        if (starts_with_at(xml, lt, "<![CDATA[")) {
            const size_t close = xml.find("]]>", lt + 9);
            if (close == std::string_view::npos) return unexpected(unterminated_construct());
            pos = close + 3;
            continue;
        }
        if (starts_with_at(xml, lt, "<?")) {
            const size_t close = xml.find("?>", lt + 2);
            if (close == std::string_view::npos) return unexpected(unterminated_construct());
            pos = close + 2;
            continue;
        }
        if (starts_with_at(xml, lt, "<!")) return unexpected(declarations_disabled());

        auto tag = find_xml_tag_end(xml, lt + 1);
        if (!tag) return unexpected(std::move(tag).error());
        // An end tag is recognised only by a '/' directly after the '<'.
        const bool end_tag = lt + 1 < xml.size() && xml[lt + 1] == '/';
        if (end_tag) {
            // Surplus end tags leave the count at zero instead of wrapping the unsigned counter.
            if (open > 0) --open;
        } else if (!tag->self_closing) {
            ++open;
            if (!within_depth_limit(open, depth_limit, DepthRule::refuse_deeper_than_limit))
                return unexpected(too_deep(depth_limit));
        }
        pos = tag->end;
    }
}

// The root starts at depth 0, each element child adds one, and other nodes keep their parent's
// depth, so depth counts element ancestors-or-self. Each popped node is tested before its children
// are pushed, and the walk returns at the first node that fails in its last-in, first-out order.
Result<void, XmpError> validate_xml_depth(const xml::Document& document, size_t depth_limit) {
    if (document.nodes.empty()) return {};
    std::vector<std::pair<xml::NodeId, size_t>> stack;
    stack.emplace_back(xml::kRootNode, 0);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (!within_depth_limit(depth, depth_limit, DepthRule::refuse_deeper_than_limit))
            return unexpected(too_deep(depth_limit));
        for (xml::NodeId child : xml::children(document, node)) {
            stack.emplace_back(child, depth + (xml::is_element(document, child) ? 1 : 0));
        }
    }
    return {};
}

}  // namespace tessora::metadata::xml_safety

namespace tessora::metadata {

std::vector<size_t> cdata_positions(std::string_view text, size_t start, size_t end) {
    std::vector<size_t> positions;
    // A reversed range or an end past the text gives the empty list without scanning.
    if (end > text.size() || start >= end) return positions;
    size_t a = start;
    while (a < end) {
        // Only a '<' inside [start, end) is taken, but closing markers and tag ends are searched
        // in the whole text, so a construct may run past end and move a beyond it.
        const size_t lt = text.substr(0, end).find('<', a);
        if (lt == std::string_view::npos) break;
        a = lt;
        const size_t remaining = end - a;
        // The remaining checks require every marker byte to lie before end. Comments are stepped
        // over without being recorded.
        if (remaining > 3 && text.compare(a, 4, "<!--") == 0) {
            const size_t close = text.find("-->", a + 4);
            if (close == std::string_view::npos) break;
            a = close + 3;
        } else if (remaining > 8 && text.compare(a, 9, "<![CDATA[") == 0) {
            // The start is recorded before its terminator is sought, so an unterminated CDATA
            // section is still listed before the loop stops.
            positions.push_back(a);
            const size_t close = text.find("]]>", a + 9);
            if (close == std::string_view::npos) break;
            a = close + 3;
        } else {
            auto tag = metadata::xml_safety::find_xml_tag_end(text, a + 1);
            if (!tag) break;
            a = tag->end;
        }
    }
    return positions;
}

}  // namespace tessora::metadata
