// Cost of opening and writing a settings file that holds one very long array
// or one very large dictionary, next to what the bytes alone cost: libplist
// parsing the same file into its own tree, and writing the same bytes with
// QSaveFile.

#include "Defaults/DefaultsStore.hpp"
#include "Defaults/PropertyList.hpp"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <plist/plist.h>

namespace {

using namespace lirva;

QVariant longArray(int count)
{
    QVariantList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        list.append(i % 2 == 0 ? QVariant(qlonglong(i)) : QVariant(QStringLiteral("item %1").arg(i)));
    }
    return list;
}

QVariant largeDictionary(int count)
{
    QVariantMap map;
    for (int i = 0; i < count; ++i) {
        map.insert(QStringLiteral("key %1").arg(i), qlonglong(i));
    }
    return map;
}

/// A settings file in a temporary folder: a few ordinary keys and `bulk`.
struct SettingsFile {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("settings.plist"));
    QByteArray bytes;

    explicit SettingsFile(const QVariant& bulk)
    {
        bytes = plist::serializeBinary(QVariantMap{
            {QStringLiteral("defaultFocusMinutes"), qlonglong(25)},
            {QStringLiteral("animationsEnabled"), true},
            {QStringLiteral("bulk"), bulk},
        });
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            bytes.clear();
        }
    }
};

void reportFileSize(benchmark::State& state, const SettingsFile& file)
{
    state.counters["fileBytes"] = static_cast<double>(file.bytes.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Baseline: libplist's own parse of the same bytes into its tree.
void libplistParseOfArrayFile(benchmark::State& state)
{
    const SettingsFile file(longArray(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_memory(file.bytes.constData(), static_cast<uint32_t>(file.bytes.size()), &root);
        benchmark::DoNotOptimize(root);
        plist_free(root);
    }
    reportFileSize(state, file);
}
BENCHMARK(libplistParseOfArrayFile)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

void defaultsStoreOpenWithArray(benchmark::State& state)
{
    const SettingsFile file(longArray(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        DefaultsStore store(file.path);
        benchmark::DoNotOptimize(store.integer(QStringLiteral("defaultFocusMinutes")));
        if (store.loadProblem()) {
            state.SkipWithError(qPrintable(*store.loadProblem()));
            break;
        }
    }
    reportFileSize(state, file);
}
BENCHMARK(defaultsStoreOpenWithArray)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

void libplistParseOfDictionaryFile(benchmark::State& state)
{
    const SettingsFile file(largeDictionary(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_memory(file.bytes.constData(), static_cast<uint32_t>(file.bytes.size()), &root);
        benchmark::DoNotOptimize(root);
        plist_free(root);
    }
    reportFileSize(state, file);
}
BENCHMARK(libplistParseOfDictionaryFile)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

void defaultsStoreOpenWithDictionary(benchmark::State& state)
{
    const SettingsFile file(largeDictionary(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        DefaultsStore store(file.path);
        benchmark::DoNotOptimize(store.integer(QStringLiteral("defaultFocusMinutes")));
    }
    reportFileSize(state, file);
}
BENCHMARK(defaultsStoreOpenWithDictionary)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

// Baseline: writing the same number of bytes atomically, without encoding.
void saveFileOfSameSize(benchmark::State& state)
{
    const SettingsFile file(longArray(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        QSaveFile out(file.path);
        const bool saved = out.open(QIODevice::WriteOnly) && out.write(file.bytes) == file.bytes.size() && out.commit();
        benchmark::DoNotOptimize(saved);
    }
    reportFileSize(state, file);
}
BENCHMARK(saveFileOfSameSize)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

// One assignment while the long array is in the store: the whole file is
// encoded and written again.
void defaultsStoreSetWithArray(benchmark::State& state)
{
    const SettingsFile file(longArray(static_cast<int>(state.range(0))));
    DefaultsStore store(file.path);
    qlonglong minutes = 0;
    for (auto _ : state) {
        store.set(QStringLiteral("defaultFocusMinutes"), ++minutes);
        if (store.lastWriteError()) {
            state.SkipWithError(qPrintable(*store.lastWriteError()));
            break;
        }
    }
    reportFileSize(state, file);
}
BENCHMARK(defaultsStoreSetWithArray)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
