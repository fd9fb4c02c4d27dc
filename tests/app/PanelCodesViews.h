/*
 * Builds the Codes tab's objects for a test from fakes, in-memory facilities and a vault held in
 * memory, and provides its view context and add-account flow as the shared instances for as long
 * as it lives.
 */
#pragma once

#include "codes/adding/AddAccountFlow.h"
#include "codes/store/CodesPresentation.h"
#include "codes/store/CodesStoreFakes.h"
#include "codes/vault/InMemoryCodeVault.h"
#include "codes/views/CodesViewContext.h"
#include "platform/Facilities.h"
#include "platform/ImageFilePicker.h"
#include "platform/Preferences.h"
#include "platform/WindowCapture.h"
#include "support/FakeClock.h"

#include <memory>

// The codes as the Codes tab's views see them: locked, over an in-memory vault.
struct PanelCodesViews {
    PanelCodesViews()
    {
        CodesViewContext::provide(&context);
        AddAccountFlow::provide(&flow);
    }
    ~PanelCodesViews()
    {
        // The destructor body runs before the members are destroyed, so both providers are cleared
        // while the context and flow still exist.
        CodesViewContext::provide(nullptr);
        AddAccountFlow::provide(nullptr);
    }
    FakeClock clock;
    FakeUnlocker unlocker;
    FakePasteboard pasteboard;
    Preferences preferences;
    CodesStore store{std::make_shared<InMemoryCodeVault>(), unlocker, pasteboard, clock, CodesStore::Timing{}};
    CodesViewContext context{store, clock, preferences};
    CodesPresentation presentation;
    std::unique_ptr<WindowCapture> windowCapture = makeWindowCapture(Facilities::inMemory);
    std::unique_ptr<ImageFilePicker> imagePicker = makeImageFilePicker(Facilities::inMemory);
    // Members are built in declaration order, so windowCapture and imagePicker already exist when
    // the flow dereferences them here.
    AddAccountFlow flow{store, presentation, nullptr, preferences, *windowCapture, *imagePicker, clock};
};
