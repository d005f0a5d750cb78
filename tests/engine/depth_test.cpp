// Deeply nested input through the C ABI, on a thread with a small stack.
//
// The compiler runs the derive on a thread of 8 MiB unless RUST_MIN_STACK
// says otherwise, part of which it uses itself, and at times on a stack
// segment of its own. Up to the depths the compiler compiles, the derive
// must work; past the parser's bound (20,000 levels) it must give a compile
// error at the deep token; at any depth, on any thread or segment, it must
// not overflow the stack. The engine recurses nowhere, so what it takes of
// the stack does not grow with the depth, and the bound is the same on
// every stack. Each shape is built as token trees directly (no lexer),
// encoded the way the crate encodes them, and expanded on a thread (or a
// segment) whose stack ends in a guard page.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <ucontext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/pretty.h"
#include "host/text.h"
#include "host/wire_peer.h"

namespace zintel::host {
namespace {

// The compiler thread's stack, as rustc makes it unless RUST_MIN_STACK says
// otherwise.
constexpr size_t kThreadStack = size_t{8} << 20;

// Stack memory of `size` bytes below which lies an inaccessible page, so an
// overflow is a crash, not silent damage; filled with a pattern so that what
// was touched can be told afterwards.
class GuardedStack {
 public:
  explicit GuardedStack(size_t size) : size_(size) {
    base_ = mmap(nullptr, size + kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base_ == MAP_FAILED) std::abort();
    mprotect(base_, kPage, PROT_NONE);
    std::memset(low(), 0xA5, size);
  }
  GuardedStack(const GuardedStack&) = delete;
  GuardedStack& operator=(const GuardedStack&) = delete;
  ~GuardedStack() { munmap(base_, size_ + kPage); }

  char* low() const { return static_cast<char*>(base_) + kPage; }
  size_t size() const { return size_; }
  // The bytes from the top down to the lowest one touched.
  size_t touched() const {
    size_t untouched = 0;
    while (untouched < size_ && static_cast<unsigned char>(low()[untouched]) == 0xA5) ++untouched;
    return size_ - untouched;
  }

 private:
  static constexpr size_t kPage = 4096;
  size_t size_;
  void* base_;
};

// Runs `body` on a thread whose stack is `size` bytes of guarded memory.
// Returns the bytes of stack the body touched.
size_t run_on_small_stack(size_t size, const std::function<void()>& body) {
  GuardedStack stack(size);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack.low(), size);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  if (pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)) != 0) {
    std::abort();
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return stack.touched();
}

// Runs `body` on a stack segment of `size` bytes of guarded memory that the
// current thread switches to by itself, outside the stack the system knows
// for the thread, as rustc's stacker does when its own stack runs low.
// Returns the bytes of the segment the body touched.
size_t run_on_segment(size_t size, const std::function<void()>& body) {
  GuardedStack stack(size);
  ucontext_t caller;
  ucontext_t segment;
  if (getcontext(&segment) != 0) std::abort();
  segment.uc_stack.ss_sp = stack.low();
  segment.uc_stack.ss_size = size;
  segment.uc_link = &caller;
  // makecontext passes ints: the body's address goes in two halves.
  auto address = reinterpret_cast<uintptr_t>(&body);
  auto entry = [](unsigned high, unsigned low) {
    auto at = (static_cast<uintptr_t>(high) << 16 << 16) | low;
    (*reinterpret_cast<const std::function<void()>*>(at))();
  };
  void (*start)(unsigned, unsigned) = entry;
  makecontext(&segment, reinterpret_cast<void (*)()>(start), 2,
              static_cast<unsigned>(address >> 16 >> 16), static_cast<unsigned>(address));
  if (swapcontext(&caller, &segment) != 0) std::abort();
  return stack.touched();
}

TokenTree id(const char* text) { return Ident(text, Span::call_site()); }
TokenTree op(char c, Spacing spacing = Spacing::Alone) {
  return Punct(c, spacing, Span::call_site());
}
TokenTree lit(const char* text) { return Literal(text, Span::call_site()); }
TokenTree group(Delimiter d, TokenStream inner) {
  return Group(d, std::move(inner), Span::call_site());
}

// `#[doc = "{0:?}"] struct S(⟨field⟩);`
TokenStream tuple_struct(TokenStream field) {
  TokenStream item = {op('#'),
                      group(Delimiter::Bracket, {id("doc"), op('='), lit("\"{0:?}\"")}),
                      id("struct"),
                      id("S"),
                      group(Delimiter::Parenthesis, std::move(field)),
                      op(';')};
  return item;
}

// A stream of the one tree (not `{tree}`, which would copy it).
TokenStream just(TokenTree tree) {
  TokenStream stream;
  stream.push_back(std::move(tree));
  return stream;
}

// `n` groups of `delimiter` around `core`.
TokenStream nested(Delimiter delimiter, size_t n, TokenStream core) {
  TokenStream inner = std::move(core);
  for (size_t i = 0; i < n; ++i) inner = just(group(delimiter, std::move(inner)));
  return inner;
}

// The shapes, each a derive input nested `n` deep.
struct Shape {
  const char* name;
  size_t compiled;  // what the compiler compiles, so what must expand
  std::function<TokenStream(size_t)> build;
};

std::vector<Shape> shapes() {
  return {
      {"parenthesised type ((…u8…))", 10000,
       [](size_t n) { return tuple_struct(nested(Delimiter::Parenthesis, n, {id("u8")})); }},
      {"generic arguments Vec<Vec<…>>", 4000,
       [](size_t n) {
         TokenStream field;
         for (size_t i = 0; i < n; ++i) {
           field.push_back(id("Vec"));
           field.push_back(op('<'));
         }
         field.push_back(id("u8"));
         for (size_t i = 0; i < n; ++i)
           field.push_back(op('>', i + 1 < n ? Spacing::Joint : Spacing::Alone));
         return tuple_struct(std::move(field));
       }},
      {"tuple types (u8, (u8, …))", 5000,
       [](size_t n) {
         TokenStream inner = {id("u8")};
         for (size_t i = 0; i < n; ++i) {
           TokenStream t = {id("u8"), op(',')};
           for (TokenTree& tree : inner) t.push_back(std::move(tree));
           inner = just(group(Delimiter::Parenthesis, std::move(t)));
         }
         return tuple_struct(std::move(inner));
       }},
      {"array types [[u8; 1]; 1]", 5000,
       [](size_t n) {
         TokenStream inner = {id("u8")};
         for (size_t i = 0; i < n; ++i) {
           TokenStream t = std::move(inner);
           t.push_back(op(';'));
           t.push_back(lit("1"));
           inner = just(group(Delimiter::Bracket, std::move(t)));
         }
         return tuple_struct(std::move(inner));
       }},
      {"references &&…u8", 3400,
       [](size_t n) {
         TokenStream field;
         for (size_t i = 0; i < n; ++i) field.push_back(op('&', Spacing::Joint));
         field.push_back(op('\'', Spacing::Joint));
         field.push_back(id("static"));
         field.push_back(id("u8"));
         return tuple_struct(std::move(field));
       }},
      {"attribute path #[x::<A<A<…>>>]", 4000,
       [](size_t n) {
         TokenStream path = {id("x"), op(':', Spacing::Joint), op(':')};
         for (size_t i = 0; i < n; ++i) {
           path.push_back(op('<'));
           path.push_back(id("A"));
         }
         path.pop_back();
         for (size_t i = 1; i < n; ++i) path.push_back(op('>', Spacing::Joint));
         path.push_back(op('>'));
         TokenStream field = {op('#'), group(Delimiter::Bracket, std::move(path)), id("u8")};
         return tuple_struct(std::move(field));
       }},
      {"discriminant ((…1…))", 1000,
       [](size_t n) {
         TokenStream variant = {op('#'),
                                group(Delimiter::Bracket, {id("doc"), op('='), lit("\"a\"")}),
                                id("A"), op('=')};
         for (TokenTree& tree : nested(Delimiter::Parenthesis, n, {lit("1")})) {
           variant.push_back(std::move(tree));
         }
         return TokenStream{id("enum"), id("E"), group(Delimiter::Brace, std::move(variant))};
       }},
      {"invisible groups ⟦⟦…u8…⟧⟧", 1000,
       [](size_t n) { return tuple_struct(nested(Delimiter::None, n, {id("u8")})); }},
      {"groups in an attribute #[x((…))]", 10000,
       [](size_t n) {
         TokenStream field = {
             op('#'),
             group(Delimiter::Bracket,
                   {id("x"), group(Delimiter::Parenthesis, nested(Delimiter::Brace, n, {}))}),
             id("u8")};
         return tuple_struct(std::move(field));
       }},
  };
}

struct Outcome {
  uint32_t status = 0;
  TokenStream output;  // for kOk
  std::vector<const TokenTree*> input;
  TokenStream input_trees;
  size_t stack_used = 0;
};

// Where an expansion runs: on a thread of `thread` bytes of stack, and, when
// `segment` is not 0, on a segment of that many bytes the thread switches to.
struct Stack {
  size_t thread = kThreadStack;
  size_t segment = 0;
};

Outcome expand(const TokenStream& item, Stack stack = {}) {
  Outcome outcome;
  std::vector<uint8_t> bytes = wire::encode_input(item);
  outcome.input_trees = wire::decode_input(bytes.data(), bytes.size());
  outcome.input = wire::preorder(outcome.input_trees);
  uint8_t* out = nullptr;
  size_t out_len = 0;
  std::function<void()> call = [&] {
    outcome.status = zintel_v1_expand(bytes.data(), bytes.size(), &out, &out_len);
  };
  if (stack.segment == 0) {
    outcome.stack_used = run_on_small_stack(stack.thread, call);
  } else {
    run_on_small_stack(stack.thread,
                       [&] { outcome.stack_used = run_on_segment(stack.segment, call); });
  }
  if (outcome.status == wire::kOk) {
    outcome.output = wire::decode_output(out, out_len, outcome.input);
  }
  zintel_v1_free(out, out_len);
  return outcome;
}

// `::core::compile_error! { "…" }` first: the expansion is an error.
bool is_compile_error(const TokenStream& output) {
  return output.size() >= 8 && output[5].is_ident("compile_error");
}

// The message, a plain string literal: its text between the quotes.
std::string error_text(const TokenStream& output) {
  const std::string& text = output[7].group()->stream[0].literal()->text;
  return text.size() < 2 ? "?" : text.substr(1, text.size() - 2);
}

// The stack a shape takes per level of nesting, and what the expansion of
// its shallowest form takes.
struct Cost {
  double per_level;
  size_t shallow;
};

Cost cost(const Shape& shape) {
  const size_t n = 1000;
  size_t shallow = expand(shape.build(1)).stack_used;
  size_t used = expand(shape.build(n)).stack_used;
  double per_level = used > shallow ? static_cast<double>(used - shallow) / (n - 1) : 0.0;
  return Cost{per_level, shallow};
}

// ZINTEL_DEPTH_REPORT=1 prints the stack each shape takes per level (none:
// nothing recurses), and what the whole expansion takes at depth 1.
TEST(Depth, Report) {
  if (!std::getenv("ZINTEL_DEPTH_REPORT")) GTEST_SKIP();
  for (const Shape& shape : shapes()) {
    Cost c = cost(shape);
    std::printf("%-36s %6.0f bytes per level, %6zu at depth 1\n", shape.name, c.per_level,
                c.shallow);
  }
}

TEST(Depth, WhatTheCompilerCompilesExpands) {
  for (const Shape& shape : shapes()) {
    Outcome outcome = expand(shape.build(shape.compiled));
    ASSERT_EQ(outcome.status, wire::kOk) << shape.name;
    EXPECT_FALSE(is_compile_error(outcome.output))
        << shape.name << ": " << error_text(outcome.output);
  }
}

// What an expansion takes of the stack is what it takes at depth 1: 30
// times deeper than the compiler compiles, on the compiler's thread, the
// stack used grows by no more than a few pages (the frames of functions
// that run only at depth, such as the one that reports it).
TEST(Depth, TheStackTakenDoesNotGrowWithTheDepth) {
  for (const Shape& shape : shapes()) {
    const size_t shallow = expand(shape.build(1)).stack_used;
    const size_t deep = expand(shape.build(30 * shape.compiled)).stack_used;
    EXPECT_LT(deep, shallow + (size_t{16} << 10)) << shape.name;
  }
}

// On threads smaller than the compiler's, and on a stack segment outside
// the thread's own (rustc's stacker), every shape at the depth the compiler
// compiles and far past the bound comes out as it does on the compiler's
// thread, and never overflows.
TEST(Depth, TheBoundIsTheSameOnEveryStack) {
  const std::vector<Shape> all = shapes();
  for (const Shape& shape : all) {
    for (size_t depth : {size_t{1}, shape.compiled, size_t{30000}}) {
      const Outcome reference = expand(shape.build(depth));
      ASSERT_EQ(reference.status, wire::kOk) << shape.name;
      const std::string expected = to_text(reference.output);
      for (Stack stack : {Stack{size_t{256} << 10, 0}, Stack{size_t{1} << 20, 0},
                          Stack{size_t{2} << 20, 0}, Stack{kThreadStack, size_t{256} << 10}}) {
        const size_t room = stack.segment != 0 ? stack.segment : stack.thread;
        std::string at = std::string(shape.name) + ", " + std::to_string(depth) + " deep, on " +
                         std::to_string(room >> 10) + " KiB" +
                         (stack.segment != 0 ? " (a segment)" : "");
        Outcome outcome = expand(shape.build(depth), stack);
        ASSERT_EQ(outcome.status, wire::kOk) << at;
        EXPECT_LT(outcome.stack_used, room) << at;
        EXPECT_EQ(to_text(outcome.output), expected) << at;
      }
    }
  }
}

// Far past the bound: a compile error at a token deep inside the input, or,
// for shapes the parser walks without recursion, the expansion.
TEST(Depth, PastTheBoundIsACompileErrorAtTheDeepToken) {
  for (const Shape& shape : shapes()) {
    const size_t n = 30000;
    Outcome outcome = expand(shape.build(n));
    ASSERT_EQ(outcome.status, wire::kOk) << shape.name;
    if (!is_compile_error(outcome.output)) continue;
    EXPECT_EQ(error_text(outcome.output), "nested too deeply") << shape.name;
    // The path resolves at the mixed site, located at the deep token.
    Span path = outcome.output[0].span();
    ASSERT_TRUE(path.is_located()) << shape.name;
    Span at = path.location();
    // The level refused lies past the first thousand trees of the input.
    EXPECT_GT(at.input_index(), 1000u) << shape.name;
    EXPECT_LT(outcome.stack_used, kThreadStack) << shape.name;
  }
}

// Groups, which the compiler hands over already nested, take any depth
// through decoding, parsing, copying, encoding and destruction.
TEST(Depth, GroupsNestToAnyDepth) {
  Outcome outcome = expand(shapes()[8].build(1000000));
  ASSERT_EQ(outcome.status, wire::kOk);
  EXPECT_FALSE(is_compile_error(outcome.output));
  Outcome discriminant = expand(shapes()[6].build(1000000));
  ASSERT_EQ(discriminant.status, wire::kOk);
  EXPECT_FALSE(is_compile_error(discriminant.output));
}

// Forwarded fragments nested in one another, none of them one whole type:
// reading them takes no time exponential in their depth (as trying each as
// a type once per way out of the ones around it once did). A field's type
// is only copied, so the parser does not refuse what is no type here: the
// compiler has checked the types of what it hands a derive.
TEST(Depth, NestedFragmentsAreTriedOnce) {
  TokenStream inner = {id("x"), id("y")};
  for (int i = 0; i < 40; ++i) {
    TokenStream level = {id("Vec"), op('<')};
    for (TokenTree& tree : inner) level.push_back(std::move(tree));
    level.push_back(op('>'));
    inner = just(group(Delimiter::None, std::move(level)));
  }
  const auto start = std::chrono::steady_clock::now();
  Outcome outcome = expand(tuple_struct(std::move(inner)));
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
  ASSERT_EQ(outcome.status, wire::kOk);
  EXPECT_LT(seconds.count(), 5.0);
}

// The host takes the same depths: it lexes any nesting, expands what the
// compiler compiles, and past the bound reports the compile error (exit 1),
// not a lex error.
struct HostRun {
  int status;
  std::string out;
  std::string err;  // its first 4 KiB
};

std::string read_file(const std::string& path, size_t limit) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while (text.size() < limit && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      text.append(buffer, std::min(n, limit - text.size()));
    }
    std::fclose(file);
  }
  return text;
}

// `zintel-expand OPTIONS FILE` on a file holding `source`.
HostRun run_host(const std::string& options, const std::string& source) {
  char path[] = "/tmp/zintel-depth-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) std::abort();
  FILE* file = fdopen(fd, "w");
  std::fwrite(source.data(), 1, source.size(), file);
  std::fclose(file);
  const std::string out_path = std::string(path) + ".out";
  const std::string err_path = std::string(path) + ".err";
  const std::string command = std::string(ZINTEL_EXPAND) + " " + options + " " + path + " > " +
                              out_path + " 2> " + err_path;
  int raw = std::system(command.c_str());
  HostRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw),
              read_file(out_path, std::string::npos), read_file(err_path, 4096)};
  std::remove(path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return run;
}

std::string times(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The host lays out what the derive returns, which holds what it copied
// from the input: blocks in a const argument may hold items, arms and
// blocks as values, and any group may nest. The layout takes no stack per
// level, so it runs here on a stack that would not hold a frame per level.
TEST(Depth, TheLayoutTakesAnyNesting) {
  struct Case {
    const char* name;
    TokenStream stream;
    std::string expected;
  };
  auto at = [](size_t level, const std::string& text) {
    return std::string(4 * level, ' ') + text + "\n";
  };
  // `trees` and then `last`, moved in (a braced list would copy it).
  auto then = [](TokenStream trees, TokenTree last) {
    trees.push_back(std::move(last));
    return trees;
  };
  const size_t n = 2000;
  Case mods{"items in bodies", then({id("mod"), id("m")}, group(Delimiter::Brace, {})), {}};
  Case arms{"arms in a match", then({id("match"), id("x")}, group(Delimiter::Brace, {})), {}};
  const TokenStream value = {id("const"), id("_"), op(':'), group(Delimiter::Parenthesis, {}),
                             op('=')};
  Case values{"blocks as values", then(then(value, group(Delimiter::Brace, {})), op(';')), {}};
  for (size_t k = 1; k < n; ++k) {
    mods.stream = then({id("mod"), id("m")}, group(Delimiter::Brace, std::move(mods.stream)));
    TokenStream arm = then({id("_"), op('=', Spacing::Joint), op('>')},
                           group(Delimiter::Brace, std::move(arms.stream)));
    arms.stream = then({id("match"), id("x")}, group(Delimiter::Brace, std::move(arm)));
    values.stream = then(then(value, group(Delimiter::Brace, std::move(values.stream))), op(';'));
  }
  for (size_t k = 0; k + 1 < n; ++k) {
    mods.expected += at(k, "mod m {");
    arms.expected += at(2 * k, "match x {") + at(2 * k + 1, "_ => {");
    values.expected += at(k, "const _: () = {");
  }
  mods.expected += at(n - 1, "mod m {}");
  arms.expected += at(2 * (n - 1), "match x {") + at(2 * (n - 1), "}");
  values.expected += at(n - 1, "const _: () = {};");
  for (size_t k = n - 1; k-- > 0;) {
    mods.expected += at(k, "}");
    arms.expected += at(2 * k + 1, "}") + at(2 * k, "}");
    values.expected += at(k, "};");
  }
  const size_t deep = 100000;
  TokenStream body =
      then({id("x")}, group(Delimiter::Brace, nested(Delimiter::Brace, deep - 1, {})));
  Case attribute{"groups in an attribute",
                 then({op('#')}, group(Delimiter::Bracket, std::move(body))),
                 "#[x " + times("{ ", deep - 1) + "{}" + times(" }", deep - 1) + "]\n"};
  for (const Case* c : {&mods, &arms, &values, &attribute}) {
    std::string text;
    run_on_small_stack(size_t{128} << 10, [&] { text = format_rust(c->stream); });
    // Megabytes of blanks: where they part, not the texts.
    const size_t same = static_cast<size_t>(
        std::mismatch(text.begin(), text.end(), c->expected.begin(), c->expected.end()).first -
        text.begin());
    EXPECT_TRUE(text == c->expected) << c->name << ": differs from byte " << same << " of "
                                     << text.size() << ": " << text.substr(same, 80);
  }
}

// Both modes: `--canonical`, and the whole file, where the item is found by
// its derive attribute and the implementation is laid out. The file gives
// the same verdict, and has the implementation or the compile error.
TEST(Depth, TheHostTakesTheSameDepths) {
  struct Case {
    const char* name;
    std::string source;
    int status;
  };
  auto field = [](const std::string& type) {
    return "/// {0:?}\n#[derive(Display)]\nstruct S(" + type + ");\n";
  };
  const std::string braces = times("{", 100000) + "1" + times("}", 100000);
  const Case cases[] = {
      {"10,000 parentheses", field(times("(", 10000) + "u8" + times(")", 10000)), 0},
      {"4,000 Vec", field(times("Vec<", 4000) + "u8" + times(">", 4000)), 0},
      {"3,400 references", field(times("&'static ", 3400) + "u8"), 0},
      {"1,000 parentheses in a discriminant",
       "#[derive(Display)]\nenum E {\n/// a\nA = " + times("(", 1000) + "1" + times(")", 1000) +
           ",\n}\n",
       0},
      {"300 brackets, past the lexer's old limit",
       field(times("[", 300) + "u8" + times("; 1]", 300)), 0},
      // The parser steps over a delimited group in a type as one tree: no
      // level of its bound, however deep the group.
      {"200,000 parentheses", field(times("(", 200000) + "u8" + times(")", 200000)), 0},
      {"30,000 Vec", field(times("Vec<", 30000) + "u8" + times(">", 30000)), 1},
      {"30,000 attribute path arguments",
       "/// x\n#[derive(Display)]\nstruct S(#[x::<" + times("A<", 29999) + "A" + times(">", 30000) +
           "] u8);\n",
       1},
      {"1,000,000 braces in an attribute",
       field("#[x" + times("{", 1000000) + times("}", 1000000) + "] u8"), 0},
      // Copied into the implementation, so laid out.
      {"100,000 braces in a type parameter's attribute",
       "/// {0}\n#[derive(Display)]\nstruct S<#[x" + braces + "] T>(T);\n", 0},
      {"100,000 braces in a where clause",
       "/// {0}\n#[derive(Display)]\nstruct S<T>(T) where T: Fn([u8; " + braces + "]);\n", 0},
  };
  for (const Case& c : cases) {
    HostRun canonical = run_host("--canonical", c.source);
    HostRun file = run_host("", c.source);
    EXPECT_EQ(file.status, canonical.status) << c.name << "\n" << file.err;
    const char* printed =
        canonical.status == 0 ? "fn fmt(&self, formatter" : "::core::compile_error!";
    EXPECT_NE(file.out.find(printed), std::string::npos) << c.name;
    EXPECT_EQ(canonical.status, c.status) << c.name << "\n" << canonical.err;
    if (c.status == 1) {
      EXPECT_NE(canonical.err.find("nested too deeply"), std::string::npos) << c.name;
      EXPECT_NE(file.err.find("nested too deeply"), std::string::npos) << c.name;
    }
  }
}

// The search of a file for derives goes into blocks to any depth.
TEST(Depth, TheHostFindsAnItemInDeepBlocks) {
  const std::string source = "fn f() " + times("{", 1000000) +
                             "\n/// x\n#[derive(Display)]\nstruct S;\n" + times("}", 1000000) +
                             "\n";
  HostRun run = run_host("", source);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("impl ::core::fmt::Display for S {"), std::string::npos);
}

}  // namespace
}  // namespace zintel::host
