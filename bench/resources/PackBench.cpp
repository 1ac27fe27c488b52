// Pack archives, lookups, stream windows, CRC-32, gunzip and file lists.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../support/BenchFolder.h"
#include "resources/packs/Archive.h"
#include "resources/packs/ResUnite.h"
#include "resources/transfer/Crc32.h"
#include "resources/transfer/FileList.h"
#include "resources/transfer/GZipStreamHelper.h"
#include "runtime/FileStream.h"
#include "runtime/GZipStream.h"

namespace {

namespace fs = std::filesystem;

using bench::Folder;

// Inputs are generated before the timed loops, and the archives and the big file are kept on disk
// so that later runs can reuse them. Archive entries take their names from this function, so a
// lookup by index hits any archive with more entries than that index. The three
// pack/read_1000_entries benchmarks read the same generated pack for a given entry size and report
// 1,000 items per iteration, which makes their rates comparable.
std::string Name(int64_t i) { return "AB/bundle_" + std::to_string(i) + ".ab"; }

// An archive of n small entries, written once.
const std::string& ArchiveOf(int64_t n, const char* tag) {
    // The library may call a benchmark function several times while it settles on an iteration
    // count, and this map spares those calls the rewrite. A std::map does not move its nodes, so
    // the returned reference stays valid as more archives are added.
    static std::map<std::string, std::string> made;
    // The key is also the file name. The tag keeps archives of equal size apart: 10,000 entries
    // give "10000open" for one benchmark and "10000patch" for another.
    const std::string key = std::to_string(n) + tag;
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    std::vector<BF::Archive::Item> items;
    items.reserve(size_t(n));
    const std::vector<uint8_t> bytes(16, 0x5A);
    for (int64_t i = 0; i < n; ++i) items.push_back({Name(i), rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bytes))});
    const std::string path = Folder() + "/" + key + ".awb";
    std::vector<uint8_t> buffer(1 << 20);
    BF::Archive::Generate(path, items, buffer);
    return made.emplace(key, path).first->second;
}

void OpenArchive(benchmark::State& state) {
    const std::string& path = ArchiveOf(state.range(0), "open");
    for (auto _ : state) {
        // The archive is constructed and its table loaded anew in each iteration, so both costs
        // are measured.
        BF::Archive a(path, 0);
        a.InitDefault();
        benchmark::DoNotOptimize(a.fileItems());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    // kIsRate divides by the elapsed seconds and kInvert flips the result, which turns millions of
    // entries into microseconds per entry. For 10,000 entries in 5 ms: 0.01 / 0.005 = 2, inverted
    // 0.5 us.
    state.counters["us_per_entry"] = benchmark::Counter(double(state.iterations() * state.range(0)) / 1e6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(OpenArchive)->Name("pack/open_archive")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// An archive of 1000 entries of `size` bytes each, written once.
const std::string& SizedArchive(int64_t size) {
    static std::map<int64_t, std::string> made;
    auto it = made.find(size);
    if (it != made.end()) return it->second;
    std::vector<BF::Archive::Item> items;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int i = 0; i < 1000; ++i) {
        // The cast keeps the low eight bits of i + k, so neighbouring entries differ and the
        // pattern repeats every 256 entries.
        for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = uint8_t(i + k);
        items.push_back({Name(i), rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bytes))});
    }
    const std::string path = Folder() + "/entries_" + std::to_string(size) + ".awb";
    std::vector<uint8_t> buffer(1 << 20);
    BF::Archive::Generate(path, items, buffer);
    return made.emplace(size, path).first->second;
}

// Opening a pack and reading each of its 1000 entries through its own
// stream, as the resource set serves them; against fseek/fread of the same
// byte ranges on one handle, and one fread of the whole file.
void ReadEntries(benchmark::State& state) {
    const std::string& path = SizedArchive(state.range(0));
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) names.push_back(Name(i));
    std::vector<uint8_t> buffer(size_t(state.range(0)));
    for (auto _ : state) {
        std::vector<std::unique_ptr<BF::Archive>> zips;
        zips.push_back(std::make_unique<BF::Archive>(path, 0));
        zips.back()->InitDefault();
        // The archives are initialised before the move, because the vector handed over here is no
        // longer usable by this function.
        BF::ResUnite unite(std::move(zips));
        for (const std::string& name : names) {
            int32_t length = 0;
            rt::Ref<rt::Stream> s = unite.FindBaseStream(name, length);
            int32_t got = 0;
            // A stream may return fewer bytes than asked for, so reading continues behind what has
            // arrived: after 1,000 of 4,096 bytes the next call gets the remaining 3,096 bytes of
            // the buffer. A result of 0 or less ends the loop instead of spinning, and the length
            // check below reports the shortfall.
            while (got < length) {
                const int32_t n = s->Read(std::span<uint8_t>(buffer).subspan(size_t(got)));
                if (n <= 0) break;
                got += n;
            }
            if (got != length) state.SkipWithError("short read");
            s->Close();
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(ReadEntries)->Name("pack/read_1000_entries")->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);

// The entries' byte ranges, as the pack's table gives them.
std::vector<std::pair<int64_t, int64_t>> RangesOf(const std::string& path) {
    BF::Archive a(path, 0);
    a.InitDefault();
    std::vector<std::pair<int64_t, int64_t>> ranges;
    // Table offsets count from the start of the data area, while fseek needs file positions. With
    // the data at 5,000, an entry at offset 64 becomes position 5,064.
    for (const auto& item : *a.fileItems()) ranges.push_back({int64_t(a.data_offset()) + item.offset, item.size});
    return ranges;
}

void ReadEntriesFread(benchmark::State& state) {
    const std::string& path = SizedArchive(state.range(0));
    // The ranges are worked out before timing starts, so this baseline does not pay for reading
    // the pack's table, unlike ReadEntries.
    const auto ranges = RangesOf(path);
    std::vector<uint8_t> buffer(size_t(state.range(0)));
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        for (const auto& [offset, size] : ranges) {
            std::fseek(f, long(offset), SEEK_SET);
            if (std::fread(buffer.data(), 1, size_t(size), f) != size_t(size)) state.SkipWithError("short read");
        }
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(ReadEntriesFread)->Name("pack/read_1000_entries_fread")->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);

void ReadWholeFread(benchmark::State& state) {
    const std::string& path = SizedArchive(state.range(0));
    // The buffer covers the whole file, so the pack's table is read along with the entries' bytes.
    std::vector<uint8_t> buffer(size_t(fs::file_size(path)));
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (std::fread(buffer.data(), 1, buffer.size(), f) != buffer.size()) state.SkipWithError("short read");
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(ReadWholeFread)->Name("pack/read_1000_entries_whole_fread")->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);

void Lookup(benchmark::State& state) {
    std::vector<std::unique_ptr<BF::Archive>> zips;
    // Both archives number their names from 0, so the 10,000 patch names also exist in the full
    // pack, as an overlaying patch would have it.
    for (auto [n, tag] : {std::pair<int64_t, const char*>{100000, "full"}, {10000, "patch"}}) {
        zips.push_back(std::make_unique<BF::Archive>(ArchiveOf(n, tag), 0));
        zips.back()->InitDefault();
    }
    BF::ResUnite unite(std::move(zips));
    std::vector<std::string> names;
    std::mt19937 rng(7);
    // Indexes run from 0 to 119,999 and the full pack ends at 99,999, so about one lookup in six
    // finds nothing. The fixed seed gives each run the same mix.
    for (int i = 0; i < 4096; ++i) names.push_back(Name(int64_t(rng() % 120000)));  // some absent
    size_t i = 0;
    int32_t offset = 0, length = 0;
    for (auto _ : state) {
        // The mask wraps the index without a division and works because 4,096 is a power of two:
        // after 4,095 comes 0.
        benchmark::DoNotOptimize(unite.Find(names[i++ & 4095], offset, length));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(Lookup)->Name("pack/lookup_full_plus_patch");

void WindowRead(benchmark::State& state) {
    const int64_t total = int64_t(256) << 20;
    const std::string path = Folder() + "/big.bin";
    // The 256 MiB file is written in 1 MiB chunks only if it is not there yet, and outside the
    // timed loop.
    if (!fs::exists(path)) {
        rt::FileStream f(path, rt::FileMode::Create, rt::FileAccess::Write);
        std::vector<uint8_t> chunk(1 << 20, 0x33);
        for (int64_t done = 0; done < total; done += int64_t(chunk.size())) f.Write(chunk);
    }
    const int64_t window = int64_t(state.range(0));
    std::vector<uint8_t> buffer(1 << 16);
    for (auto _ : state) {
        // Each window gets its own stream, so the argument sets how often that setup is paid:
        // 4,096 times per pass at 64 KiB, 64 times at 4 MiB. Both sizes divide the total evenly,
        // so no window reaches past the end of the file.
        for (int64_t start = 0; start < total; start += window) {
            BF::Archive::PartialInputStream w(path, start, window);
            while (w.Read(buffer) > 0) {
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * total);
}
BENCHMARK(WindowRead)->Name("pack/read_256MB_windows")->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> RandomBytes(size_t n) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(42);
    // Values below 64 carry six random bits per byte, so the data can shrink to about three
    // quarters but not much further.
    for (auto& b : v) b = uint8_t(rng() % 64);  // compressible
    return v;
}

void Crc(benchmark::State& state) {
    auto data = RandomBytes(size_t(state.range(0)));
    for (auto _ : state) {
        BF::Crc32 crc;
        crc.Update(data);
        benchmark::DoNotOptimize(crc.Value());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Crc)->Name("pack/crc32")->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

void Gunzip(benchmark::State& state) {
    auto data = RandomBytes(size_t(state.range(0)));
    auto gz = rt::GZipCompress(data);
    // The work buffer is allocated once and lent to each call, which keeps its allocation out of
    // the timing.
    std::vector<uint8_t> cache(1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(BF::GZipStreamHelper::GetDecompressBytes(gz, cache));
    // The rate counts decompressed bytes, not the smaller gzip input.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Gunzip)->Name("pack/gunzip")->Arg(64 << 20)->Unit(benchmark::kMillisecond);

void ParseList(benchmark::State& state) {
    BF::FileList list;
    // The names spread over 97 folders. The unsigned multiplication wraps modulo 2^32, and since
    // the factor is odd, different indexes still get different CRC values.
    for (int i = 0; i < 100000; ++i)
        list.Add("Data/folder_" + std::to_string(i % 97) + "/file_" + std::to_string(i) + ".bytes",
                 BF::FileList::Info(i * 13, uint32_t(i) * 2654435761u, 0, 0));
    const std::string text = *list.SaveToText();
    const std::vector<uint8_t> gz = list.ToCompressBytes();
    const bool bytesForm = state.range(0) == 1;
    for (auto _ : state) {
        BF::FileList l;
        if (bytesForm) {
            // A new stream per iteration puts the read position back at the start. The list is new
            // as well, so no iteration parses into entries left by the one before.
            rt::MemoryStream s{std::span<const uint8_t>(gz)};
            l.InitCompress(s);
        } else {
            rt::MemoryStream s{std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())};
            l.Init(s);
        }
        benchmark::DoNotOptimize(l.Count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}
BENCHMARK(ParseList)->Name("pack/file_list_100k")->ArgName("bytes_form")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
