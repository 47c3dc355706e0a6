"""Writes one C++ source that embeds the built-in data files with .incbin,
so that megabytes of data cost the compiler nothing."""
import sys
from pathlib import Path

root, out, names = Path(sys.argv[1]).resolve(), Path(sys.argv[2]), sorted(sys.argv[3:])
lines = ['#include "core/embedded_data.h"', "#include <algorithm>", "#include <cstddef>",
         "#include <iterator>", ""]
for i, name in enumerate(names):
    path = str(root / name)
    if '"' in path or "\\" in path:
        sys.exit(f"unsupported data path: {path}")
    lines.append(f'__asm__(".section .rodata\\n.balign 16\\ntessora_data_{i}:\\n.incbin \\"{path}\\"\\n'
                 f'tessora_data_{i}_end:\\n.byte 0\\n.previous\\n");')
    lines.append(f'extern "C" const char tessora_data_{i}[] __asm__("tessora_data_{i}");')
    lines.append(f'extern "C" const char tessora_data_{i}_end[] __asm__("tessora_data_{i}_end");')
lines += ["", "namespace tessora {", "namespace {",
          "struct Entry { std::string_view name; const char* begin; const char* end; };",
          "const Entry kEntries[] = {"]
for i, name in enumerate(names):
    lines.append(f'    {{"{name}", tessora_data_{i}, tessora_data_{i}_end}},')
if not names:
    lines.append('    {"", nullptr, nullptr},')
lines += ["};", "}  // namespace", """
std::optional<std::string_view> embedded_data(std::string_view name) {
    auto it = std::lower_bound(std::begin(kEntries), std::end(kEntries), name,
                               [](const Entry& e, std::string_view n) { return e.name < n; });
    if (it == std::end(kEntries) || it->name != name || it->begin == nullptr) return std::nullopt;
    return std::string_view(it->begin, static_cast<size_t>(it->end - it->begin));
}""", "}  // namespace tessora", ""]
out.parent.mkdir(parents=True, exist_ok=True)
text = "\n".join(lines)
if not out.exists() or out.read_text() != text:
    out.write_text(text)
