// The wire form in which token streams cross between the Rust crate and the
// engine, and the C functions the crate calls.
//
// Both directions share one layout: a four-byte header (`Z`, `T`, `L`, the
// version), a varint count of top-level trees, then the trees in pre-order,
// each group directly followed by its children. The input has one more
// byte between its header and its count: the request's flags (`Flag`; a bit
// the engine does not know is malformed input). Varints are unsigned LEB128
// of at most 32 bits, padding allowed (the crate writes each input count as
// five bytes and fills it in once it has walked the stream); texts are a
// varint byte length and UTF-8 bytes.
//
// Input (crate to engine), one tree:
//   kIdent | kRawIdent     text (no `r#`)
//   kPunctAlone | kPunctJoint   one byte, the character
//   kLiteral               text (source form)
//   kGroup                 delimiter byte, varint child count
// The crate numbers the trees in the same pre-order and keeps each one with
// its span; tree i is decoded with span `Span::input(i)` and origin i.
//
// Output (engine to crate), one tree:
//   kReference             varint input index: the crate's own tree, whole
//   kIdent | kRawIdent     varint span, text
//   kPunctAlone | kPunctJoint   varint span, one byte
//   kLiteral               varint span, text
//   kString                varint span, text between the quotes
//   kGroup                 delimiter byte, varint span, varint child count
// A span is one varint: 0 the call site, 1 the mixed site, 2 + i input tree
// i, and 2 + n + i (n input trees) the mixed site located at input tree i
// (`Span::mixed_site().located_at(…)`): it resolves names as the mixed site
// does, and the compiler reports it at the input tree. The crate tells the
// kinds apart with the comparisons it makes for an input span anyway.
// kString is a string literal with nothing to escape (printable ASCII, no
// `"` and no `\`), so the crate builds it from its contents, which is
// cheaper than having the compiler lex its source form. Every text the
// engine writes is UTF-8 and every punctuation character one the compiler
// accepts, so the crate need not check: each is the request's own (which
// the decoder checked), one of the engine's, or cut from those at
// character boundaries.
// A tree the engine copies from its input goes out as a reference, so the
// compiler gets back the very token it gave (hygiene included); anything
// the engine builds goes out whole.
//
// The engine's side is boundary/decode.cpp and boundary/encode.cpp; the
// crate's, encoding the input and decoding the output, is src/encode.rs and
// src/decode.rs, and host/wire_peer.h has it in C++ for tests and tools.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zintel::wire {

inline constexpr uint8_t kMagic[3] = {'Z', 'T', 'L'};
inline constexpr uint8_t kVersion = 2;
inline constexpr size_t kHeaderSize = 4;

enum Tag : uint8_t {
  kReference = 0,  // output only
  kIdent = 1,
  kRawIdent = 2,
  kPunctAlone = 3,
  kPunctJoint = 4,
  kLiteral = 5,
  kGroup = 6,
  kString = 8,  // output only
};

// The bits of the input's flags byte.
enum Flag : uint8_t {
  // An abandoned expansion comes back as a compile error at the call site,
  // not as kPanic: the crate asks for it when it is built with
  // `panic = "abort"`, where its panic would abort the compiler.
  kAbortsAsErrors = 1,
  // With kAbortsAsErrors, the compile error of an abort is at what the
  // abort is about instead: the attribute the derive could not take (a
  // malformed `#[zintel(…)]`, a doc attribute that is not `#[doc = "…"]`,
  // a blank doc line) or the `#[prefix_enum_doc_attributes]` that wants an
  // enum doc, from its `#` to its brackets. zintel-expand --check asks for
  // it; the crate never does, since rustc reports a derive's panic at the
  // derive.
  kLocatedAborts = 2,
};
inline constexpr uint8_t kKnownFlags = kAbortsAsErrors | kLocatedAborts;

// Outcome of `zintel_v1_expand`; the output buffer holds what the status says.
enum Status : uint32_t {
  kOk = 0,             // an output stream
  kPanic = 1,          // the UTF-8 message of an abandoned expansion
  kInternalError = 2,  // a UTF-8 description of what went wrong, or no buffer
};

}  // namespace zintel::wire

extern "C" {

// Expands one derive input. On return `*out` and `*out_len` describe a buffer
// owned by the engine (`*out` may be null for an internal error with no
// room left for a message); give it back with `zintel_v1_free`.
uint32_t zintel_v1_expand(const uint8_t* input, size_t input_len, uint8_t** out,
                          size_t* out_len) noexcept;

void zintel_v1_free(uint8_t* buffer, size_t len) noexcept;

}  // extern "C"
