// Deeply nested input through the C ABI, on a thread with a small stack.
//
// The compiler runs the derive on a thread of 8 MiB, part of which it uses
// itself. Up to the depths the compiler compiles, the derive must work;
// past the parser's bound it must give a compile error at the deep token;
// at any depth it must not overflow the stack. Each shape is built as
// token trees directly (no lexer), encoded the way the crate encodes them,
// and expanded on a thread whose stack ends in a guard page.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/wire_peer.h"
#include "platform/cursor.h"
#include "platform/literal.h"

namespace zintel {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kInstrumented = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kInstrumented = true;
#else
constexpr bool kInstrumented = false;
#endif
#else
constexpr bool kInstrumented = false;
#endif

// What the engine may use of the compiler thread's stack: its own budget
// and room for the frames above and beside the parser.
constexpr size_t kThreadStack = syntax::TokenBuffer::kStackBudget + (size_t{1} << 20);

// Runs `body` on a thread with `size` bytes of stack below which lies an
// inaccessible page, so an overflow is a crash, not silent damage. Returns
// the bytes of stack the body touched.
size_t run_on_small_stack(size_t size, const std::function<void()>& body) {
  const size_t page = 4096;
  size_t total = size + page;
  void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) std::abort();
  mprotect(base, page, PROT_NONE);
  char* stack = static_cast<char*>(base) + page;
  std::memset(stack, 0xA5, size);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, size);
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
  size_t untouched = 0;
  while (untouched < size && static_cast<unsigned char>(stack[untouched]) == 0xA5) ++untouched;
  munmap(base, total);
  return size - untouched;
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

Outcome expand(const TokenStream& item) {
  Outcome outcome;
  std::vector<uint8_t> bytes = wire::encode_input(item);
  outcome.input_trees = wire::decode_input(bytes.data(), bytes.size());
  outcome.input = wire::preorder(outcome.input_trees);
  uint8_t* out = nullptr;
  size_t out_len = 0;
  outcome.stack_used = run_on_small_stack(kThreadStack, [&] {
    outcome.status = zintel_v1_expand(bytes.data(), bytes.size(), &out, &out_len);
  });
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

std::string error_text(const TokenStream& output) {
  return string_literal_value(output[7].group()->stream[0].literal()->text).value_or("?");
}

// ZINTEL_DEPTH_REPORT=1 prints the stack each shape takes per level.
TEST(Depth, Report) {
  if (!std::getenv("ZINTEL_DEPTH_REPORT")) GTEST_SKIP();
  for (const Shape& shape : shapes()) {
    const size_t n = 1000;
    auto base = static_cast<double>(expand(shape.build(1)).stack_used);
    auto used = static_cast<double>(expand(shape.build(n)).stack_used);
    std::printf("%-36s %6.0f bytes per level\n", shape.name,
                (used > base ? used - base : 0.0) / static_cast<double>(n - 1));
  }
}

TEST(Depth, WhatTheCompilerCompilesExpands) {
  for (const Shape& shape : shapes()) {
    Outcome outcome = expand(shape.build(shape.compiled));
    ASSERT_EQ(outcome.status, wire::kOk) << shape.name;
    if (kInstrumented && is_compile_error(outcome.output)) {
      // Instrumented frames are larger: the stack budget may end the parse
      // early, and must do so cleanly.
      EXPECT_EQ(error_text(outcome.output), "nested too deeply") << shape.name;
      continue;
    }
    EXPECT_FALSE(is_compile_error(outcome.output))
        << shape.name << ": " << error_text(outcome.output);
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
// each is tried as a type once, not once per way out of the ones around it
// (which took time exponential in their depth).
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
  EXPECT_TRUE(is_compile_error(outcome.output));
  EXPECT_LT(seconds.count(), 5.0);
}

// The host takes the same depths: it lexes any nesting, expands what the
// compiler compiles, and past the bound reports the compile error (exit 1),
// not a lex error.
struct HostRun {
  int status;
  std::string err;
};

HostRun run_host(const std::string& source) {
  char path[] = "/tmp/zintel-depth-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) std::abort();
  FILE* file = fdopen(fd, "w");
  std::fwrite(source.data(), 1, source.size(), file);
  std::fclose(file);
  const std::string err_path = std::string(path) + ".err";
  const std::string command =
      std::string(ZINTEL_EXPAND) + " --canonical " + path + " > /dev/null 2> " + err_path;
  int raw = std::system(command.c_str());
  HostRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), {}};
  if (FILE* err = std::fopen(err_path.c_str(), "r")) {
    char buffer[4096];
    size_t n = std::fread(buffer, 1, sizeof buffer, err);
    run.err.assign(buffer, n);
    std::fclose(err);
  }
  std::remove(path);
  std::remove(err_path.c_str());
  return run;
}

std::string times(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Depth, TheHostTakesTheSameDepths) {
  struct Case {
    const char* name;
    std::string source;
    int status;
  };
  auto field = [](const std::string& type) { return "/// {0:?}\nstruct S(" + type + ");\n"; };
  const Case cases[] = {
      {"10,000 parentheses", field(times("(", 10000) + "u8" + times(")", 10000)), 0},
      {"4,000 Vec", field(times("Vec<", 4000) + "u8" + times(">", 4000)), 0},
      {"3,400 references", field(times("&'static ", 3400) + "u8"), 0},
      {"1,000 parentheses in a discriminant",
       "enum E {\n/// a\nA = " + times("(", 1000) + "1" + times(")", 1000) + ",\n}\n", 0},
      {"300 brackets, past the lexer's old limit",
       field(times("[", 300) + "u8" + times("; 1]", 300)), 0},
      {"200,000 parentheses", field(times("(", 200000) + "u8" + times(")", 200000)), 1},
      {"30,000 Vec", field(times("Vec<", 30000) + "u8" + times(">", 30000)), 1},
      {"30,000 attribute path arguments",
       "/// x\nstruct S(#[x::<" + times("A<", 29999) + "A" + times(">", 30000) + "] u8);\n", 1},
      {"1,000,000 braces in an attribute",
       field("#[x" + times("{", 1000000) + times("}", 1000000) + "] u8"), 0},
  };
  for (const Case& c : cases) {
    HostRun run = run_host(c.source);
    if (kInstrumented && c.status == 0 && run.status == 1) {
      // Instrumented frames are larger (see above).
      EXPECT_NE(run.err.find("nested too deeply"), std::string::npos) << c.name;
      continue;
    }
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    if (c.status == 1) {
      EXPECT_NE(run.err.find("nested too deeply"), std::string::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace zintel
