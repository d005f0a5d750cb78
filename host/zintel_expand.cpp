// zintel-expand: runs the derive on one Rust item from the command line.
//
// The file is lexed the way the compiler lexes it for a procedural macro,
// its `#[derive(…)]` attributes are removed (the compiler does not hand them
// to the derive), and the token stream goes to the same entry the compiler
// calls. What comes back is printed as canonical text (see text.h), so tests
// can compare expansions without a Rust compiler.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/lexer.h"
#include "host/text.h"
#include "lib.h"
#include "platform/literal.h"
#include "platform/panic.h"

namespace {

constexpr char kUsage[] =
    R"(usage: zintel-expand [--spans] [FILE]

Expands `#[derive(Display)]` on the one struct, enum or union item in FILE
(standard input when FILE is absent or `-`). `#[derive(...)]` attributes on
the item are removed first, as the compiler does.

  --spans     write `@TAG` after every token: `c` for the call site, `m` for
              the mixed site, `LINE:COL` for a token from the input (where its
              first character is; a group's tag follows its opening delimiter)
  -h, --help  show this text

Standard output: the tokens the derive returned, as canonical text on one
line. For a compile error, standard error also shows each message as

  error: MESSAGE
    --> FILE:LINE:COL to FILE:LINE:COL

from where the message's start span begins to where its end span ends (just
past its last character); lines and columns count from 1, columns in
characters. A span the derive made itself shows as <call site> or
<mixed site>; standard input is named <stdin>.

Exit status: 0 expanded, 1 compile error, 2 input that cannot be read or
lexed (the message and its FILE:LINE:COL go to standard error) or a bad
command line, 101 the derive panicked (`panic: MESSAGE` on standard error).
)";

constexpr int kExitExpanded = 0;
constexpr int kExitCompileError = 1;
constexpr int kExitFailure = 2;
constexpr int kExitPanic = 101;

struct Options {
  bool spans = false;
  std::string path = "-";
};

// Parses the command line; on a bad one, says why and returns nothing.
std::optional<Options> parse_options(int argc, char** argv, bool& help) {
  Options options;
  bool have_path = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--spans") {
      options.spans = true;
    } else if (!options_done && (arg == "-h" || arg == "--help")) {
      help = true;
      return options;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      std::cerr << "zintel-expand: unknown option `" << arg << "`\n";
      return std::nullopt;
    } else if (have_path) {
      std::cerr << "zintel-expand: more than one input file\n";
      return std::nullopt;
    } else {
      options.path = std::string(arg);
      have_path = true;
    }
  }
  return options;
}

// The whole of `path` ("-": standard input), or nothing after saying why.
std::optional<std::string> read_input(const std::string& path) {
  const bool stdin_input = path == "-";
  std::FILE* file = stdin_input ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    std::cerr << "zintel-expand: cannot open `" << path << "`: " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  std::string text;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  if (!stdin_input) std::fclose(file);
  if (failed) {
    std::cerr << "zintel-expand: cannot read `" << path << "`: " << std::strerror(error) << "\n";
    return std::nullopt;
  }
  return text;
}

// True for `#[derive…]`, an attribute whose path is the single identifier
// `derive` (the bracket group's first token, not followed by `::`).
bool is_derive_attribute(const zintel::Group& brackets) {
  const zintel::TokenStream& body = brackets.stream;
  if (body.empty() || !body[0].ident() || body[0].ident()->text != "derive") return false;
  return body.size() == 1 || !body[1].is_punct(':');
}

// The item without its `#[derive(…)]` attributes. Only the attributes in
// front of the item are looked at; inner attributes (`#![…]`) stay, for the
// parser to refuse.
zintel::TokenStream strip_derive_attributes(zintel::TokenStream item) {
  zintel::TokenStream out;
  size_t i = 0;
  while (i < item.size()) {
    if (!item[i].is_punct('#')) break;
    size_t brackets = i + 1;
    if (brackets < item.size() && item[brackets].is_punct('!')) ++brackets;
    if (brackets >= item.size() || !item[brackets].is_group(zintel::Delimiter::Bracket)) break;
    const bool inner = brackets == i + 2;
    if (inner || !is_derive_attribute(*item[brackets].group())) {
      for (size_t k = i; k <= brackets; ++k) out.push_back(std::move(item[k]));
    }
    i = brackets + 1;
  }
  for (; i < item.size(); ++i) out.push_back(std::move(item[i]));
  return out;
}

// Where the derive's spans point in the input file.
class SpanMap {
 public:
  SpanMap(std::string file, std::vector<zintel::SourceRange> ranges)
      : file_(std::move(file)), ranges_(std::move(ranges)) {}

  // The `--spans` tag.
  std::string tag(zintel::Span span) const {
    if (span.is_call_site()) return "c";
    if (span.is_mixed_site()) return "m";
    if (const zintel::SourceRange* range = find(span)) return line_col(range->start);
    return "?" + std::to_string(span.raw());
  }

  std::string start_of(zintel::Span span) const { return locate(span, /*end=*/false); }
  std::string end_of(zintel::Span span) const { return locate(span, /*end=*/true); }

 private:
  const zintel::SourceRange* find(zintel::Span span) const {
    if (!span.is_input() || span.input_index() >= ranges_.size()) return nullptr;
    return &ranges_[span.input_index()];
  }

  static std::string line_col(const zintel::Position& at) {
    return std::to_string(at.line) + ":" + std::to_string(at.column);
  }

  std::string locate(zintel::Span span, bool end) const {
    if (span.is_call_site()) return "<call site>";
    if (span.is_mixed_site()) return "<mixed site>";
    if (const zintel::SourceRange* range = find(span)) {
      return file_ + ":" + line_col(end ? range->end : range->start);
    }
    return "<unknown span " + std::to_string(span.raw()) + ">";
  }

  std::string file_;
  std::vector<zintel::SourceRange> ranges_;
};

struct CompileError {
  std::string message;
  zintel::Span start;
  zintel::Span end;
};

// The `::core::compile_error!{…}` invocation that starts at `out[i]`, if one
// does: eight trees, `:` `:` `core` `:` `:` `compile_error` `!` and a brace
// group holding the message literal.
std::optional<CompileError> compile_error_at(const zintel::TokenStream& out, size_t i) {
  if (out.size() - i < 8) return std::nullopt;
  const zintel::TokenTree* t = &out[i];
  if (!(t[0].is_punct(':') && t[1].is_punct(':') && t[2].is_ident("core") && t[3].is_punct(':') &&
        t[4].is_punct(':') && t[5].is_ident("compile_error") && t[6].is_punct('!') &&
        t[7].is_group(zintel::Delimiter::Brace))) {
    return std::nullopt;
  }
  const zintel::Group& body = *t[7].group();
  std::optional<std::string> message;
  if (body.stream.size() == 1 && body.stream[0].literal()) {
    message = zintel::string_literal_value(body.stream[0].literal()->text);
  }
  // Not a plain message: show the tokens themselves rather than nothing.
  if (!message) message = zintel::to_text(body.stream);
  return CompileError{std::move(*message), t[0].span(), body.span};
}

// Every invocation at the front of `out`; none for an expansion.
std::vector<CompileError> compile_errors(const zintel::TokenStream& out) {
  std::vector<CompileError> errors;
  for (size_t i = 0; i < out.size(); i += 8) {
    std::optional<CompileError> error = compile_error_at(out, i);
    if (!error) break;
    errors.push_back(std::move(*error));
  }
  return errors;
}

int run(const Options& options) {
  std::optional<std::string> text = read_input(options.path);
  if (!text) return kExitFailure;
  const std::string file = options.path == "-" ? "<stdin>" : options.path;

  zintel::LexResult lexed = zintel::lex(*text);
  if (const zintel::LexError* error = std::get_if<zintel::LexError>(&lexed)) {
    std::cerr << "error: " << error->message << "\n  --> " << file << ":" << error->position.line
              << ":" << error->position.column << "\n";
    return kExitFailure;
  }
  zintel::Lexed& input = std::get<zintel::Lexed>(lexed);
  const SpanMap spans(file, std::move(input.spans));

  zintel::TokenStream out;
  try {
    out = zintel::derive_error(strip_derive_attributes(std::move(input.tokens)));
  } catch (const zintel::Panic& panic) {
    std::cerr << "panic: " << panic.message << "\n";
    return kExitPanic;
  }

  zintel::SpanTagger tagger;
  if (options.spans) tagger = [&spans](zintel::Span span) { return spans.tag(span); };
  std::cout << zintel::to_text(out, tagger) << "\n";

  std::vector<CompileError> errors = compile_errors(out);
  for (const CompileError& error : errors) {
    std::cerr << "error: " << error.message << "\n  --> " << spans.start_of(error.start) << " to "
              << spans.end_of(error.end) << "\n";
  }
  return errors.empty() ? kExitExpanded : kExitCompileError;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    bool help = false;
    std::optional<Options> options = parse_options(argc, argv, help);
    if (help) {
      std::cout << kUsage;
      return kExitExpanded;
    }
    if (!options) {
      std::cerr << "usage: zintel-expand [--spans] [FILE]  (see --help)\n";
      return kExitFailure;
    }
    int status = run(*options);
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "zintel-expand: cannot write the output\n";
      return kExitFailure;
    }
    return status;
  } catch (const std::exception& e) {
    std::cerr << "zintel-expand: internal error: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "zintel-expand: internal error: unknown exception\n";
  }
  return kExitFailure;
}
