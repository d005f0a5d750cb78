// The engine's trees from the host's and back, for the engine's tests that
// lex their input or print their output with the host: the host has token
// trees of its own (host/tree.h) and reaches the engine only through the
// wire, so these tests carry the trees across themselves. Spans, spacing,
// delimiters and origins are kept.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/text.h"
#include "host/tree.h"
#include "platform/token.h"

namespace zintel {
namespace bridge {

// The same span in the other model: both number them alike.
template <class To, class From>
To span_as(From span) {
  if (span.is_call_site()) return To::call_site();
  if (span.is_mixed_site()) return To::mixed_site();
  if (span.is_located()) return To::mixed_site_at(To::input(span.location().input_index()));
  return To::input(span.input_index());
}

// `Model` names the types of the model converted to: its Span, Spacing,
// Delimiter, trees and stream. Walks with a work list: each stream is given
// the room it needs before it is filled, so the streams still to fill stay
// where they are.
template <class Model, class FromStream>
typename Model::Stream convert(const FromStream& from) {
  using Stream = typename Model::Stream;
  struct Job {
    const FromStream* from;
    Stream* to;
  };
  Stream out;
  std::vector<Job> jobs{Job{&from, &out}};
  while (!jobs.empty()) {
    const Job job = jobs.back();
    jobs.pop_back();
    job.to->reserve(job.from->size());
    for (const auto& tree : *job.from) {
      const auto span = span_as<typename Model::Span>(tree.span());
      if (const auto* i = tree.ident()) {
        typename Model::Ident ident(i->text, span, i->raw);
        ident.origin = i->origin;
        job.to->push_back(std::move(ident));
      } else if (const auto* p = tree.punct()) {
        typename Model::Punct punct(p->ch, static_cast<typename Model::Spacing>(p->spacing), span);
        punct.origin = p->origin;
        job.to->push_back(punct);
      } else if (const auto* l = tree.literal()) {
        typename Model::Literal literal(l->text, span);
        literal.origin = l->origin;
        job.to->push_back(std::move(literal));
      } else if (const auto* g = tree.group()) {
        typename Model::Group group(static_cast<typename Model::Delimiter>(g->delimiter), {}, span);
        group.origin = g->origin;
        job.to->push_back(std::move(group));
        if (!g->stream.empty()) jobs.push_back(Job{&g->stream, &job.to->back().group()->stream});
      }
    }
  }
  return out;
}

struct Engine {
  using Span = zintel::Span;
  using Spacing = zintel::Spacing;
  using Delimiter = zintel::Delimiter;
  using Ident = zintel::Ident;
  using Punct = zintel::Punct;
  using Literal = zintel::Literal;
  using Group = zintel::Group;
  using Stream = zintel::TokenStream;
};

struct Host {
  using Span = host::Span;
  using Spacing = host::Spacing;
  using Delimiter = host::Delimiter;
  using Ident = host::Ident;
  using Punct = host::Punct;
  using Literal = host::Literal;
  using Group = host::Group;
  using Stream = host::TokenStream;
};

}  // namespace bridge

inline TokenStream from_host(const host::TokenStream& stream) {
  return bridge::convert<bridge::Engine>(stream);
}

inline host::TokenStream to_host(const TokenStream& stream) {
  return bridge::convert<bridge::Host>(stream);
}

// The host's canonical text (host/text.h) of engine trees.
inline std::string to_text(const TokenStream& stream,
                           const std::function<std::string(Span)>& tagger = nullptr) {
  host::SpanTagger host_tagger;
  if (tagger) {
    host_tagger = [&tagger](host::Span span) { return tagger(bridge::span_as<Span>(span)); };
  }
  return host::to_text(to_host(stream), host_tagger);
}

}  // namespace zintel
