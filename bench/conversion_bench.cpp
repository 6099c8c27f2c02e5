// Throughput of both conversions on in-memory buffers, in bytes of input per second.
#include <benchmark/benchmark.h>

#include "bench_inputs.hpp"
#include "convert/lookups.hpp"
#include "convert/msg_to_po.hpp"
#include "convert/msg_to_txt.hpp"
#include "convert/po_to_msg.hpp"
#include "convert/txt_to_msg.hpp"
#include "tables/conversion_table.hpp"
#include "tables/font_table.hpp"

namespace {

struct Inputs {
  kalvo::Lookups maps;
  kalvo::bench::Bytes msg;
  kalvo::ByteBuffer txt;
  kalvo::ByteBuffer po;
  Inputs() {
    kalvo::CharacterMaps four;
    kalvo::build_font_maps(kalvo::bench::make_font(), four);
    kalvo::apply_conversion_table(kalvo::bench::make_table(), four);
    maps = kalvo::derive_lookups(four);
    msg = kalvo::bench::make_message_file(100000, 16'700'000);
    txt = kalvo::convert_msg_to_txt(msg, maps);
    po = kalvo::convert_msg_to_po(msg, maps, "KALVO");
  }
};

const Inputs& inputs() {
  static const Inputs instance;
  return instance;
}

void BM_msg_to_txt(benchmark::State& state) {
  const Inputs& in = inputs();
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvo::convert_msg_to_txt(in.msg, in.maps));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.msg.size()));
}

void BM_txt_to_msg(benchmark::State& state) {
  const Inputs& in = inputs();
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvo::convert_txt_to_msg(in.txt, in.maps));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.txt.size()));
}

void BM_msg_to_po(benchmark::State& state) {
  const Inputs& in = inputs();
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvo::convert_msg_to_po(in.msg, in.maps, "KALVO"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.msg.size()));
}

void BM_po_to_msg(benchmark::State& state) {
  const Inputs& in = inputs();
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvo::convert_po_to_msg(in.po, in.maps));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.po.size()));
}

void BM_load_tables(benchmark::State& state) {
  const kalvo::bench::Bytes font = kalvo::bench::make_font();
  const kalvo::bench::Bytes table = kalvo::bench::make_table();
  for (auto _ : state) {
    kalvo::CharacterMaps maps;
    kalvo::build_font_maps(font, maps);
    kalvo::apply_conversion_table(table, maps);
    const kalvo::Lookups lookups = kalvo::derive_lookups(maps);
    benchmark::DoNotOptimize(lookups.text_to_bytes.data());
  }
}

}  // namespace

BENCHMARK(BM_msg_to_txt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_txt_to_msg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_msg_to_po)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_po_to_msg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_tables)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
