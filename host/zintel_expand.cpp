// zintel-expand: runs the derive from the command line.
//
// The file is lexed the way the compiler lexes it for a procedural macro.
// By default every item of it that derives `Display` is expanded and the
// file is printed with the implementations (expand_file.h). With
// `--canonical` the whole input is one item: its `#[derive(…)]` attributes
// are removed (the compiler does not hand them to the derive), the token
// stream goes to the same entry the compiler calls, and what comes back is
// printed as canonical text (see text.h), so tests can compare expansions
// without a Rust compiler.
#include "host/zintel_expand.h"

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

#include "host/derive_sites.h"
#include "host/expand_file.h"
#include "host/lexer.h"
#include "host/report.h"
#include "host/text.h"
#include "host/wire_peer.h"

namespace {

// Turns a command line into an expansion and an exit status. The arguments become an Options
// value, the whole input is read into memory and lexed, and control then splits. By default the
// text and its tokens go to expand_file, which supplies the status itself; canonical mode strips
// the derive attributes, sends the one item through wire::expand and prints the tokens that come
// back. Expected failures return a status where they occur, while other exceptions climb to the
// outermost function, which reports them as internal errors.
constexpr char kUsage[] =
    R"(usage: zintel-expand [--item NAME] [FILE]
       zintel-expand --canonical [--spans] [FILE]

Runs `#[derive(Display)]` of zintel on FILE (standard input when FILE is
absent or `-`) and shows what it generates.

The default: FILE is a Rust source file. Every struct, enum and union whose
`#[derive(...)]` lists `Display`, `zintel::Display` or `::zintel::Display`
is expanded, at the top level, in inline `mod` blocks and in function bodies
and other blocks (not in macro arguments or `macro_rules!` bodies). Each is
handed to the derive as the compiler would hand it, and the file is printed
as written with each generated implementation on the lines after its item,
laid out in rustfmt's style. An item whose expansion fails gets its
`compile_error!` (or a comment, when the derive panicked), its error goes
to standard error with the file's own line and column, and the other items
are still expanded.

  --item NAME  print only the items named NAME, each with its expansion

Nothing is resolved or evaluated, as this is not the compiler:
  - imports are not resolved, so a `Display` derive from another crate is
    expanded too;
  - `#[cfg(...)]` and `#[cfg_attr(...)]` are not evaluated: an item that
    the compiler would leave out is still expanded;
  - a derive written inside `#[cfg_attr(..., derive(...))]` is not seen.

Exit status: 0 every item expanded, 1 some item failed, 2 input that cannot
be read or lexed, a bad command line, or no item named NAME.

--canonical: the whole input is the one struct, enum or union item that the
derive gets. `#[derive(...)]` attributes on it are removed first, as the
compiler does. Standard output: the tokens the derive returned, as canonical
text on one line.

  --spans     write `@TAG` after every token: `c` for the call site, `m` for
              the mixed site, `LINE:COL` for a token from the input (where its
              first character is; a group's tag follows its opening delimiter),
              `m@LINE:COL` for the mixed site located at a token from the
              input (a compile error's path, reported at that token)

For a compile error, standard error also shows each message as

  error: MESSAGE
    --> FILE:LINE:COL to FILE:LINE:COL

from where the message's start span begins to where its end span ends (just
past its last character); lines and columns count from 1, columns in
characters. A span the derive made itself shows as <call site> or
<mixed site>; standard input is named <stdin>.

Exit status: 0 expanded, 1 compile error, 2 input that cannot be read or
lexed (the message and its FILE:LINE:COL go to standard error) or a bad
command line, 101 the derive panicked (`panic: MESSAGE` on standard error).

  -h, --help  show this text
)";

constexpr char kShortUsage[] =
    "usage: zintel-expand [--item NAME] [FILE] | --canonical [--spans] [FILE]  (see --help)\n";

// A compile error is a finished expansion whose tokens carry the error, so it is still printed; a
// panic leaves no tokens to print. That is why the two have separate statuses. Once the input is
// lexed, the default mode returns whatever expand_file gives instead.
constexpr int kExitExpanded = 0;
constexpr int kExitCompileError = 1;
constexpr int kExitFailure = 2;
constexpr int kExitPanic = 101;

struct Options {
  bool canonical = false;
  bool spans = false;
  // Empty optional means no filter. An empty string is a different state, which parse_options
  // refuses, so later code sees either no name or a non-empty one.
  std::optional<std::string> item;
  std::string path = "-";
};

// Parses the command line; on a bad one, says why and returns nothing.
std::optional<Options> parse_options(int argc, char** argv, bool& help) {
  // Arguments are taken strictly left to right, and rules about combinations wait until after the
  // loop, so `--spans --canonical` is as good as the reverse order.
  Options options;
  // Kept apart from `path` because the default `-` can also be given explicitly; `- a.rs` must
  // count as two inputs.
  bool have_path = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!options_done && arg == "--") {
      // From here on each argument is a path, so `-- --spans` reads a file named `--spans`.
      options_done = true;
    } else if (!options_done && arg == "--canonical") {
      options.canonical = true;
    } else if (!options_done && arg == "--spans") {
      options.spans = true;
    } else if (!options_done && arg == "--item") {
      if (i + 1 == argc) {
        std::cerr << "zintel-expand: `--item` needs a name\n";
        return std::nullopt;
      }
      // Takes the next argument as it stands, even one that starts with a dash: `--item --spans`
      // asks for an item named `--spans`. The check above keeps the increment inside `argv`.
      options.item = argv[++i];
    } else if (!options_done && arg.substr(0, 7) == "--item=") {
      options.item = std::string(arg.substr(7));
    } else if (!options_done && (arg == "-h" || arg == "--help")) {
      help = true;
      // Stops at once, so mistakes later on the line go unreported, but a bad argument before
      // `--help` has already ended the parse. The options returned here are not used; the caller
      // tests `help` first.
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
  if (options.spans && !options.canonical) {
    std::cerr << "zintel-expand: `--spans` goes with `--canonical`\n";
    return std::nullopt;
  }
  if (options.item && options.canonical) {
    std::cerr << "zintel-expand: `--item` does not go with `--canonical`\n";
    return std::nullopt;
  }
  // Catches both `--item=` and `--item ""`, which the loop stores without looking at them.
  if (options.item && options.item->empty()) {
    std::cerr << "zintel-expand: `--item` needs a name\n";
    return std::nullopt;
  }
  return options;
}

// The whole of `path` ("-": standard input), or nothing after saying why.
std::optional<std::string> read_input(const std::string& path) {
  const bool stdin_input = path == "-";
  // Binary mode keeps the bytes as they are in the file, with no line-ending translation on
  // platforms that do it, so the lexer sees the real text.
  std::FILE* file = stdin_input ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    std::cerr << "zintel-expand: cannot open `" << path << "`: " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  std::string text;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  // fread returns 0 both at the end of the file and on an error, so only ferror tells a complete
  // text from a truncated one.
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may overwrite errno and so spoil the message below.
  const int error = errno;
  if (!stdin_input) std::fclose(file);
  if (failed) {
    std::cerr << "zintel-expand: cannot read `" << path << "`: " << std::strerror(error) << "\n";
    return std::nullopt;
  }
  return text;
}

int run(const Options& options) {
  std::optional<std::string> text = read_input(options.path);
  if (!text) return kExitFailure;
  const std::string file = options.path == "-" ? "<stdin>" : options.path;

  zintel::host::LexResult lexed = zintel::host::lex(*text);
  if (const zintel::host::LexError* error = std::get_if<zintel::host::LexError>(&lexed)) {
    std::cerr << "error: " << error->message << "\n  --> " << file << ":" << error->position.line
              << ":" << error->position.column << "\n";
    return kExitFailure;
  }
  // A reference into `lexed`, not a copy: the moves below empty parts of that result, so each part
  // may be used once.
  zintel::host::Lexed& input = std::get<zintel::host::Lexed>(lexed);
  // The default mode ends here. It gets the source text as well as the tokens, because it prints
  // the file as written around the generated code.
  if (!options.canonical) {
    return zintel::host::expand_file(*text, std::move(input), file, options.item, std::cout,
                                     std::cerr);
  }
  // Takes only the spans out of `input`; the tokens stay behind for the expansion. It must outlive
  // the tagger, which refers to it, and the error loop at the end.
  const zintel::host::SpanMap spans(file, std::move(input.spans));

  // Declared outside the try block because the printing below needs it; only the expansion is
  // guarded.
  zintel::host::TokenStream out;
  try {
    out =
        zintel::host::wire::expand(zintel::host::strip_derive_attributes(std::move(input.tokens)));
  } catch (const zintel::host::wire::Panic& panic) {
    // Only Panic is handled here. A WireError or other runtime_error passes on to the caller and
    // ends in status 2, not 101.
    std::cerr << "panic: " << panic.message << "\n";
    return kExitPanic;
  }

  // Left empty without `--spans`, and an empty tagger is what to_text then receives.
  zintel::host::SpanTagger tagger;
  if (options.spans) tagger = [&spans](zintel::host::Span span) { return spans.tag(span); };
  std::cout << zintel::host::to_text(out, tagger) << "\n";

  // Errors are found in the returned tokens, so the canonical text has already been written when
  // they are listed. One error is enough to turn status 0 into 1.
  std::vector<zintel::host::CompileError> errors = zintel::host::compile_errors(out);
  for (const zintel::host::CompileError& error : errors) {
    std::cerr << "error: " << error.message << "\n  --> " << spans.start_of(error.start) << " to "
              << spans.end_of(error.end) << "\n";
  }
  return errors.empty() ? kExitExpanded : kExitCompileError;
}

}  // namespace

// Being noexcept, this would terminate the program if an exception got out, so the two handlers
// cover the whole body and both fall through to the failure status.
int zintel_expand_main(int argc, char** argv) noexcept {
  try {
    bool help = false;
    std::optional<Options> options = parse_options(argc, argv, help);
    // Must come before the test of `options`, since a help request also returns a value and would
    // otherwise start reading input.
    if (help) {
      std::cout << kUsage;
      return kExitExpanded;
    }
    if (!options) {
      std::cerr << kShortUsage;
      return kExitFailure;
    }
    int status = run(*options);
    // Output may sit in the buffer until now, so a full disk or closed pipe might show only after
    // this flush. A failed write replaces the status of the expansion, so a caller never takes
    // cut-off output for a success.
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
