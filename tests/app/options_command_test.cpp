// The Options command around its dialog: DirectScreen is off while the dialog is open, OK
// copies and stores every choice, any other close changes and stores nothing.
#include "app/core/options_command.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory/memory_settings_store.h"

namespace velmora::testing {
namespace {

TEST(OptionsCommand, OkCopiesAndStoresEveryChoice) {
  MemorySettingsStore store;
  PlayerSettings settings;
  settings.Load(store);  // the defaults: x 1, Autoplay, DirectScreen, pause on deactivation
  {
    OptionsCommand command(settings, store);
    EXPECT_FALSE(settings.direct_screen) << "frames take the bitmap road while it is open";
    EXPECT_TRUE(command.initial().direct_screen) << "the dialog shows the stored value";
    PlayerSettings chosen = command.initial();
    chosen.set_rate = 2;
    chosen.audio_mute = true;
    chosen.zoom = true;
    chosen.loop = true;
    chosen.autoplay = false;
    chosen.direct_screen = false;
    chosen.show_info = true;
    chosen.pause_on_deactivate = false;
    command.Accept(chosen);
    command.Accept(command.initial());  // once only
  }
  const std::pair<const char*, const char*> stored[] = {
      {"SetRate", "2"},  {"AudioMute", "1"},    {"Zoom", "1"},     {"Loop", "1"},
      {"Autoplay", "0"}, {"DirectScreen", "0"}, {"ShowInfo", "1"}, {"PauseOnDeactivate", "0"},
  };
  for (const auto& [name, value] : stored) EXPECT_EQ(store.Raw("Options", name), value) << name;
  EXPECT_EQ(settings.set_rate, 2);
  EXPECT_TRUE(settings.zoom && settings.show_info && settings.audio_mute && settings.loop);
  EXPECT_FALSE(settings.autoplay || settings.direct_screen || settings.pause_on_deactivate);
}

TEST(OptionsCommand, AnyOtherCloseChangesNothing) {
  for (const bool cancelled : {true, false}) {  // Cancel, or the dialog simply went
    MemorySettingsStore store;
    store.SetRaw("Options", "SetRate", "7");
    PlayerSettings settings;
    settings.Load(store);
    settings.zoom = true;  // toggled by the Zoom command, not stored
    {
      OptionsCommand command(settings, store);
      if (cancelled) {
        command.Cancel();
        command.Accept(command.initial());  // too late: the command has ended
      }
    }
    EXPECT_TRUE(settings.direct_screen) << "DirectScreen has its value back";
    EXPECT_TRUE(settings.zoom);
    EXPECT_EQ(settings.set_rate, 7);
    EXPECT_EQ(store.writes(), 0) << "nothing stored";
  }
}

}  // namespace
}  // namespace velmora::testing
