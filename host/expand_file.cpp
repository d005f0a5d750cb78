#include "host/expand_file.h"

#include <utility>
#include <vector>

#include "host/derive_sites.h"
#include "host/pretty.h"
#include "host/report.h"
#include "host/wire_peer.h"

namespace zintel::host {
namespace {

constexpr int kExitExpanded = 0;
constexpr int kExitFailed = 1;
constexpr int kExitNoSuchItem = 2;

// Where the line holding `offset` starts.
size_t line_start(const std::string& text, size_t offset) {
  while (offset > 0 && text[offset - 1] != '\n') --offset;
  return offset;
}

// The blanks that start the line holding `offset`: the indentation of the
// code there, which the generated code takes too.
std::string indentation(const std::string& text, size_t offset) {
  const size_t start = line_start(text, offset);
  size_t end = start;
  while (end < offset && (text[end] == ' ' || text[end] == '\t')) ++end;
  return text.substr(start, end - start);
}

// Where the text of an item that starts at `offset` begins: its line, or the
// item itself when code before it shares the line.
size_t item_start(const std::string& text, size_t offset) {
  const size_t start = line_start(text, offset);
  return start + indentation(text, offset).size() == offset ? start : offset;
}

// A `//` comment at `i` that is not a doc comment (`///` but not `////`, or
// `//!`): a note on the line it ends, where a doc comment belongs to what
// follows it.
bool is_plain_line_comment(const std::string& text, size_t i) {
  if (text.compare(i, 2, "//") != 0) return false;
  if (text.compare(i, 3, "//!") == 0) return false;
  return text.compare(i, 3, "///") != 0 || text.compare(i, 4, "////") == 0;
}

// Where the generated code goes after an item that ends at `offset`: past
// the end of its line when only blanks or a plain line comment follow the
// item there, right after the item otherwise. `break_first`: the code must
// start with a line break; `resume`: where the file's text goes on after it.
size_t insertion_point(const std::string& text, size_t offset, bool& break_first, size_t& resume) {
  size_t i = offset;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
  if (is_plain_line_comment(text, i)) {
    while (i < text.size() && text[i] != '\n') ++i;
  }
  if (i < text.size() && text[i] == '\n') {
    break_first = false;
    resume = i + 1;
    return i + 1;
  }
  break_first = true;
  resume = i;  // the code ends its own line: the next item starts one
  return i == text.size() ? i : offset;
}

// The line break the file uses: CR LF when its first line ends so.
std::string line_break_of(const std::string& text) {
  const size_t lf = text.find('\n');
  return lf != std::string::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

std::string with_line_breaks(const std::string& code, const std::string& line_break) {
  if (line_break == "\n") return code;
  std::string out;
  for (char c : code) {
    if (c == '\n') {
      out += line_break;
    } else {
      out += c;
    }
  }
  return out;
}

struct Insertion {
  size_t item_start;  // where the item's first line starts
  size_t at;
  size_t resume;
  std::string indent;  // the item's
  std::string code;
  std::string unindented_code;  // for the item printed alone
};

// `text` with `indent` taken from the front of every line that has it.
std::string unindent(const std::string& text, const std::string& indent) {
  if (indent.empty()) return text;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('\n', i);
    end = end == std::string::npos ? text.size() : end + 1;
    const size_t skip = text.compare(i, indent.size(), indent) == 0 ? indent.size() : 0;
    out.append(text, i + skip, end - i - skip);
    i = end;
  }
  return out;
}

}  // namespace

int expand_file(const std::string& text, Lexed lexed, const std::string& file,
                const std::optional<std::string>& only, std::ostream& out, std::ostream& err) {
  const std::vector<DeriveSite> sites = find_derive_sites(lexed.tokens);
  const SpanMap spans(file, std::move(lexed.spans));
  const std::string line_break = line_break_of(text);
  bool failed = false;
  bool matched = false;
  std::vector<Insertion> insertions;
  for (const DeriveSite& site : sites) {
    if (only && (site.item.empty() || site.name != *only)) continue;
    matched = true;
    if (site.item.empty()) {
      err << "error: `derive` may only be applied to `struct`s, `enum`s and `union`s\n  --> "
          << spans.start_of(site.display) << "\n";
      failed = true;
      continue;
    }
    const SourceRange* first = spans.find(site.first);
    const SourceRange* last = spans.find(site.last);
    if (!first || !last) continue;  // every token of the file has its range
    const std::string indent = indentation(text, first->start.offset);

    std::string code, alone;
    try {
      const TokenStream expansion = wire::expand(strip_derive_attributes(site.item));
      for (const CompileError& error : compile_errors(expansion)) {
        err << "error: " << error.message << "\n  --> " << spans.start_of(error.start) << " to "
            << spans.end_of(error.end) << "\n";
        failed = true;
      }
      code = format_rust(expansion, indent);
      alone = format_rust(expansion);
    } catch (const wire::Panic& panic) {
      err << "error: the derive panicked: " << panic.message << "\n  --> "
          << spans.start_of(site.display) << "\n";
      std::string message = panic.message;
      for (char& c : message) {
        if (c == '\n' || c == '\r') c = ' ';
      }
      alone = "// zintel-expand: the derive panicked: " + message + "\n";
      code = indent + alone;
      failed = true;
    }
    bool break_first = false;
    size_t resume = 0;
    const size_t at = insertion_point(text, last->end.offset, break_first, resume);
    if (break_first) {
      code.insert(0, "\n");
      alone.insert(0, "\n");
      // What followed the item on its line goes on at the item's indentation.
      if (resume < text.size()) code += indent;
    }
    insertions.push_back(Insertion{item_start(text, first->start.offset), at, resume, indent,
                                   with_line_breaks(code, line_break),
                                   with_line_breaks(alone, line_break)});
  }

  if (only) {
    if (!matched) {
      err << "zintel-expand: no item named `" << *only << "` derives Display in " << file << "\n";
      return kExitNoSuchItem;
    }
    for (size_t i = 0; i < insertions.size(); ++i) {
      const Insertion& in = insertions[i];
      if (i > 0) out << line_break;
      out << unindent(text.substr(in.item_start, in.at - in.item_start), in.indent)
          << in.unindented_code;
    }
  } else {
    size_t copied = 0;
    for (const Insertion& in : insertions) {
      out << text.substr(copied, in.at - copied) << in.code;
      copied = in.resume;
    }
    out << text.substr(copied);
  }
  return failed ? kExitFailed : kExitExpanded;
}

}  // namespace zintel::host
