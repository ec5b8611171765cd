#include "tests/fuzz/fuzz_world.h"

#include <array>
#include <chrono>

#include "model/device_commands.h"

namespace kvx::fuzz {

FuzzWorld::FuzzWorld(LinkIo& io)
    : shared([](std::chrono::milliseconds) {}),
      engine(io, shared),
      codec("GBK"),
      context(engine, shared, blocks, values, codec) {
    for (const ParamBinding& binding : ParamRows()) {
        if (binding.ctrlId != 0) {
            window.AddControl(PageOfGroup(binding.group), static_cast<int>(binding.ctrlId));
        }
    }
    shared.AttachMainWindow(&window);
    engine.EnsureInitialised();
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
    return DefineDeviceCommands(engine, deviceRevision);
}

std::vector<const HartCommandDef*> FuzzWorld::Definitions() {
    CommandDictionary& dictionary = engine.dictionary();
    std::vector<const HartCommandDef*> definitions;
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
        if (var != nullptr && !var->valid) {
            const std::array<std::uint8_t, kVarValueCapacity> zeros{};
            engine.store().Store(*var, std::span(zeros).first(static_cast<std::size_t>(var->size)));
        }
    }
}

}  // namespace kvx::fuzz
