/*
 * Builds the engine, shared state, headless window and parameter context once, and records each
 * variable's built value and address, so that Reset can put every piece back as it was built.
 * FuzzWorlds keeps one KeptWorld per prepared revision in a map. Take hands one out with its link
 * restarted on the script, and resets it first if the same input already took it. PutBack resets
 * every world taken since the last call.
 */
#include "tests/fuzz/fuzz_world.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <utility>

#include "engine/link_layer.h"
#include "engine/variable_store.h"
#include "model/device_commands.h"
#include "session/window_messages.h"
#include "tests/fuzz/fuzz_check.h"

namespace kvx::fuzz {

FuzzWorld::FuzzWorld(LinkIo& io, std::optional<std::uint8_t> preparedRevision)
    : shared([](std::chrono::milliseconds) {}),
      engine(io, shared),
      codec("GBK"),
      preparedRevision_(preparedRevision) {
    // Only bindings with a nonzero control id get a control, on the page of their group.
    for (const ParamBinding& binding : ParamRows()) {
        if (binding.ctrlId != 0) {
            window.AddControl(PageOfGroup(binding.group), static_cast<int>(binding.ctrlId));
        }
    }
    shared.AttachMainWindow(&window);
    engine.EnsureInitialised();
    if (preparedRevision_) {
        // Defined before the variables and the command count are recorded, so what the prepared
        // set adds counts as built.
        preparedSetDefined_ = DefineDeviceCommands(engine, *preparedRevision_);
    }
    context_.emplace(engine, shared, blocks, values, codec);
    const std::deque<HartVar>& variables = engine.store().variables();
    builtVariables_.assign(variables.begin(), variables.end());
    // The store lists its variables only for reading; FindVar would search
    // its index once for each of them.
    for (const HartVar& var : variables) {
        // BuiltEngineInPlace later compares these addresses with the store's, to see that it still
        // holds the very same objects.
        storedVariables_.push_back(const_cast<HartVar*>(&var));
    }
    builtCommandCount_ = engine.dictionary().runtimeCommands().size();
}

FuzzWorld::~FuzzWorld() {
    shared.DetachMainWindow();
}

void FuzzWorld::AssumeIdentified() {
    engine.link().slot(kPollAddress).longAddress = kGatewayLongAddress;
}

bool FuzzWorld::SelectDevice(std::uint8_t deviceRevision) {
    shared.deviceRevision = deviceRevision;
    shared.SetCurrentPollAddress(kPollAddress);
    // std::exchange clears the flag, so only the first call for the prepared revision after the
    // build or a Reset reuses that definition; later calls define the set again. With no prepared
    // revision the comparison is false.
    if (deviceRevision == preparedRevision_ && std::exchange(preparedSetUnused_, false)) {
        return preparedSetDefined_;
    }
    return DefineDeviceCommands(engine, deviceRevision);
}

std::vector<const HartCommandDef*> FuzzWorld::Definitions() {
    CommandDictionary& dictionary = engine.dictionary();
    std::vector<const HartCommandDef*> definitions;
    definitions.reserve(dictionary.mainTable().size() + kRevisionVariantCount +
                        dictionary.runtimeCommands().size());
    for (const HartCommandDef& definition : dictionary.mainTable()) {
        definitions.push_back(&definition);
    }
    for (std::size_t i = 0; i < kRevisionVariantCount; ++i) {
        definitions.push_back(&dictionary.variant(static_cast<RevisionVariant>(i)));
    }
    for (const HartCommandDef& definition : dictionary.runtimeCommands()) {
        definitions.push_back(&definition);
    }
    return definitions;
}

void FuzzWorld::MakeRequestBuildable(const HartCommandDef& definition) {
    for (const HartItem& item : definition.request) {
        HartVar* var = engine.store().FindVar(item.name);
        // Variables that already hold a value keep it, and names the store does not know are
        // skipped.
        if (var != nullptr && !var->valid) {
            const std::array<std::uint8_t, kVarValueCapacity> zeros{};
            engine.store().Store(*var, std::span(zeros).first(static_cast<std::size_t>(var->size)));
        }
    }
}

bool FuzzWorld::BuiltEngineInPlace() {
    // An engine reset or a command set defined again would leave other
    // variables or more commands: DropVariablesFrom cannot take those back.
    const std::deque<HartVar>& variables = engine.store().variables();
    // True only when the counts match and each stored element sits at its recorded address.
    return engine.dictionary().runtimeCommands().size() == builtCommandCount_ &&
           std::equal(variables.begin(), variables.end(), storedVariables_.begin(),
                      storedVariables_.end(),
                      [](const HartVar& var, const HartVar* stored) { return &var == stored; });
}

void FuzzWorld::Reset() {
    // The codec starts every conversion afresh, so it stays as it is; the
    // window delivers at once and so never queues.
    RestoreEngine();
    ResetSharedState();
    window.ClearControls();
    window.ClearJournal();
    blocks = {};
    values.reset();
    // Built again after blocks and values are cleared, because the context is built on them.
    context_.emplace(engine, shared, blocks, values, codec);
    // Lets the next SelectDevice for the prepared revision reuse the set defined at build time.
    preparedSetUnused_ = true;
}

void FuzzWorld::RestoreEngine() {
    // Inputs add variables (a date part staged before any read, what an
    // identification finds) but never remove one.
    engine.store().DropVariablesFrom(builtVariables_.size());
    // Checked after dropping the added variables: a built variable that was replaced, or an extra
    // command, aborts the run.
    Require(BuiltEngineInPlace(), "an input leaves the built variables and commands in place");
    for (std::size_t i = 0; i < builtVariables_.size(); ++i) {
        // All but the name, which stays: the index holds it.
        HartVar& var = *storedVariables_[i];
        const HartVar& built = builtVariables_[i];
        var.type = built.type;
        var.size = built.size;
        var.value = built.value;
        var.timeStamp = built.timeStamp;
        var.valid = built.valid;
    }
    VariableStore& store = engine.store();
    // Every block A image zeroed, every table entry invalid.
    store.PrepareBlocks();
    for (std::uint8_t address = 0; address < kPollAddressCount; ++address) {
        std::ranges::fill(store.blockB(address), 0);
        store.setExpandedDeviceType(address, -1);
    }
    store.setCurrentDeviceAddress(0);
    // A store to no name forgets the last block variable.
    store.SetVar({}, {});
    // Exchange and slots are cleared, so a long address set by an input does not carry into the
    // next one.
    engine.link().ResetExchange();
    engine.link().ClearSlots();
    // Drops any observer an input installed.
    engine.SetFrameObserver(nullptr);
}

void FuzzWorld::ResetSharedState() {
    for (std::atomic<std::uint32_t>* flag :
         {&shared.writeRequestMask, &shared.readRequestMask, &shared.pauseRequested,
          &shared.pauseAcknowledged, &shared.stopRequested, &shared.workerFinished,
          &shared.workerRunning, &shared.downloadMode, &shared.deviceStatus}) {
        flag->store(0);
    }
    shared.deviceRevision = 0;
    shared.commCount = 0;
    shared.errorCount = 0;
    shared.sessionFixedCurrent = 0.0f;
    shared.actionQueue.clear();
    shared.SetCurrentPollAddress(-1);
}

KeptWorld::KeptWorld(std::optional<std::uint8_t> preparedRevision)
    : io({}), world(io, preparedRevision) {}

KeptWorld& FuzzWorlds::Take(std::optional<std::uint8_t> preparedRevision,
                            std::span<const std::uint8_t> script) {
    // try_emplace builds a world only on the first take for its revision; later takes find the
    // kept one.
    KeptWorld& kept = worlds_.try_emplace(preparedRevision, preparedRevision).first->second;
    // The first take in an input finds the world as PutBack left it; a second take resets it
    // before handing it out.
    if (std::find(taken_.begin(), taken_.end(), &kept) == taken_.end()) {
        taken_.push_back(&kept);
    } else {
        kept.world.Reset();
    }
    // Restarted after any Reset, so the line is cleared and the script starts from its first byte.
    kept.io.Restart(script);
    return kept;
}

void FuzzWorlds::PutBack() {
    for (KeptWorld* kept : taken_) {
        // Every taken world is reset before the list is cleared, so nothing an input allocated
        // outlives it.
        kept->world.Reset();
    }
    taken_.clear();
}

}  // namespace kvx::fuzz
