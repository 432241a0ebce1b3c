// Cost of the object store's common paths on a real file.

#include "ObjectStore/ObjectStore.hpp"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace lirva;

class Item : public PersistentModel {
public:
    QString text;
    QDateTime createdAt;
    std::optional<QString> typeRawValue;
    bool isCompleted = false;

    static const EntityDescription& entity()
    {
        static const EntityDescription description = Entity<Item>(QStringLiteral("Item"))
                                                          .field(QStringLiteral("text"), &Item::text)
                                                          .field(QStringLiteral("createdAt"), &Item::createdAt)
                                                          .field(QStringLiteral("typeRawValue"), &Item::typeRawValue)
                                                          .field(QStringLiteral("isCompleted"), &Item::isCompleted)
                                                          .build();
        return description;
    }
};

std::unique_ptr<ObjectStore> filledStore(const QTemporaryDir& folder, int count)
{
    auto store = ObjectStore::open({{&Item::entity()}, folder.filePath("bench.store"), false, false});
    ModelContext& context = (*store)->mainContext();
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<Item>();
        item->text = QStringLiteral("thought %1").arg(i);
        item->createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000 + i * 1000, Qt::UTC);
        item->isCompleted = i % 3 == 0;
        context.insert(item);
    }
    (void)context.save();
    return std::move(*store);
}

void insertAndSaveOne(benchmark::State& state)
{
    QTemporaryDir folder;
    auto store = filledStore(folder, 0);
    int i = 0;
    for (auto _ : state) {
        auto item = std::make_shared<Item>();
        item->text = QStringLiteral("thought %1").arg(i++);
        item->createdAt = QDateTime::currentDateTimeUtc();
        store->mainContext().insert(item);
        benchmark::DoNotOptimize(store->mainContext().save());
    }
}
BENCHMARK(insertAndSaveOne);

void fetchNewestFirst(benchmark::State& state)
{
    QTemporaryDir folder;
    auto store = filledStore(folder, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto items = store->mainContext().fetch<Item>({{}, {{QStringLiteral("createdAt"), false}}, {}});
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(fetchNewestFirst)->Arg(100)->Arg(10000);

void countOpenItems(benchmark::State& state)
{
    QTemporaryDir folder;
    auto store = filledStore(folder, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->mainContext().fetchCount<Item>({Predicate::equal("isCompleted", false), {}, {}}));
    }
}
BENCHMARK(countOpenItems)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
