// Throughput of both conversions on in-memory buffers, in bytes of input per second.
#include <benchmark/benchmark.h>

#include "base/processor.hpp"
#include "bench_inputs.hpp"
#include "convert/check_lookups.hpp"
#include "convert/check_txt.hpp"
#include "convert/lookups.hpp"
#include "convert/message_codes.hpp"
#include "convert/msg_to_po.hpp"
#include "convert/msg_to_txt.hpp"
#include "convert/pieces.hpp"
#include "convert/po_to_msg.hpp"
#include "convert/txt_to_msg.hpp"
#include "tables/conversion_table.hpp"
#include "tables/font_table.hpp"

namespace {

// The pieces the console tool converts a file in: one per processor.
const kalvo::Pieces kPieces{kalvo::processor_count()};

// The order of the steps matters: the table is applied over the font's maps, both kinds of lookups
// are derived from the result, and the conversions need those lookups. The script text and the
// catalog come from the same message file, so each direction works on the same messages.
struct Inputs {
  kalvo::CharacterMaps four;
  kalvo::Lookups maps;
  kalvo::CheckLookups check;
  kalvo::bench::Bytes msg;
  kalvo::ByteBuffer txt;
  kalvo::ByteBuffer po;
  Inputs() {
    kalvo::build_font_maps(kalvo::bench::make_font(), four);
    kalvo::apply_conversion_table(kalvo::bench::make_table(), four);
    maps = kalvo::derive_lookups(four);
    check = kalvo::derive_check_lookups(four, maps);
    msg = kalvo::bench::make_message_file(100000, 16'700'000);
    txt = kalvo::convert_msg_to_txt(msg, maps);
    po = kalvo::convert_msg_to_po(msg, maps, "KALVO");
  }
};

// Built on the first call and kept for the whole run. The benchmarks call this before their timed
// loop, so the building is not measured, and calling a benchmark function again with more
// iterations does not repeat it.
const Inputs& inputs() {
  static const Inputs instance;
  return instance;
}

// The lookups with the loops of the argument: 0 portable, 1 the AVX2 loops
// (skipped where the processor lacks them), 2 the same with the AVX-512
// script text loop, as a run chooses it where the processor has AVX-512
// (skipped elsewhere).
const kalvo::Lookups* lookups_for(benchmark::State& state) {
  // A copy with the loop choice left as derive_lookups made it.
  static const kalvo::Lookups portable = inputs().maps;
  static const kalvo::Lookups fastest = [] {
    kalvo::Lookups lookups = inputs().maps;
    // The AVX-512 choice below takes this kernel as an argument, so the kernel has to be set
    // first.
    lookups.kernel = kalvo::fastest_kernel(kalvo::processor_has_avx2());
    lookups.script_avx512 =
        kalvo::fastest_script_avx512(lookups.kernel, kalvo::processor_has_avx512());
    return lookups;
  }();
  // Copied from fastest, so that arguments 1 and 2 differ in the script text loop alone. It has to
  // stand after fastest, which it reads.
  static const kalvo::Lookups avx2 = [] {
    kalvo::Lookups lookups = fastest;
    lookups.script_avx512 = kalvo::ScriptAvx512::kNever;
    return lookups;
  }();
  // Answered before the processor is looked at, so that argument 0 runs everywhere. Likewise
  // argument 1 is answered before the AVX-512 test and needs only the vector kernel.
  if (state.range(0) == 0) return &portable;
  if (fastest.kernel == kalvo::Kernel::kPortable) {
    state.SkipWithError("no vector loops on this processor");
    return nullptr;
  }
  if (state.range(0) == 1) return &avx2;
  if (fastest.script_avx512 == kalvo::ScriptAvx512::kNever) {
    state.SkipWithError("no AVX-512 script text loop on this processor");
    return nullptr;
  }
  return &fastest;
}

// The lookups are fetched before the loop; on null the benchmark is already marked as skipped and
// must return without entering it. DoNotOptimize keeps the compiler from dropping a conversion
// whose result nobody reads.
void BM_msg_to_txt(benchmark::State& state) {
  const Inputs& in = inputs();
  const kalvo::Lookups* maps = lookups_for(state);
  if (maps == nullptr) return;
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvo::convert_msg_to_txt(in.msg, *maps));
  // Input bytes times rounds. The rate refers to the message file and not to the larger script
  // text, so it does not compare directly with that of BM_txt_to_msg.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.msg.size()));
}

void BM_txt_to_msg(benchmark::State& state) {
  const Inputs& in = inputs();
  const kalvo::Lookups* maps = lookups_for(state);
  if (maps == nullptr) return;
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvo::convert_txt_to_msg(in.txt, *maps));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.txt.size()));
}

// Unlike BM_msg_to_txt, this passes kPieces, so its figure depends on the number of processors as
// well as on the loops.
void BM_msg_to_po(benchmark::State& state) {
  const Inputs& in = inputs();
  const kalvo::Lookups* maps = lookups_for(state);
  if (maps == nullptr) return;
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvo::convert_msg_to_po(in.msg, *maps, "KALVO", kPieces));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.msg.size()));
}

// Uses the shared lookups as they are and reads no argument, so it is registered without one.
void BM_po_to_msg(benchmark::State& state) {
  const Inputs& in = inputs();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        kalvo::convert_po_to_msg(in.po, in.maps, kalvo::throwing_sink(), nullptr, kPieces));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.po.size()));
}

// The two readings of a --check with the original beside the script: the
// script, keeping what it read, and the original's IDs and control codes.
void BM_check_script(benchmark::State& state) {
  const Inputs& in = inputs();
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvo::check_txt(in.txt, in.maps, in.check).count);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.txt.size()));
}

void BM_check_original(benchmark::State& state) {
  const Inputs& in = inputs();
  const kalvo::Lookups* lookups = lookups_for(state);
  if (lookups == nullptr) return;
  // A copy, because the shared inputs are const. read_message_codes is given only the check
  // lookups, so the kernel chosen for the argument has to be carried over into them.
  kalvo::CheckLookups check = in.check;
  check.kernel = lookups->kernel;
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvo::read_message_codes(in.msg, check).count);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.msg.size()));
}

// Measures the table work at the start of a run: from font and table bytes to finished lookups.
// The bytes are made once, outside the loop. The maps are new in each round, since applying the
// table changes them, and freeing them counts towards the time.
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

// The arguments are the loop choices of lookups_for. A benchmark that calls it needs at least one
// Arg, because it reads state.range(0).
BENCHMARK(BM_msg_to_txt)->ArgName("vector")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
// Script text has one loop on every processor.
BENCHMARK(BM_txt_to_msg)->ArgName("vector")->Arg(0)->Unit(benchmark::kMillisecond);
// No argument 2 here: it differs from 1 only in the script text loop, and this conversion writes a
// catalog.
BENCHMARK(BM_msg_to_po)->ArgName("vector")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_po_to_msg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_check_script)->Unit(benchmark::kMillisecond);
// Stops at 1, as only the kernel is copied into the check lookups; argument 2 would measure the
// same loops again.
BENCHMARK(BM_check_original)->ArgName("vector")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// In microseconds, and with no byte rate, since the benchmark sets none.
BENCHMARK(BM_load_tables)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
