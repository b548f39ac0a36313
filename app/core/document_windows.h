#pragma once

#include <string_view>

#include "engine/playback_state.h"

namespace velmora {

// What the document asks of the frame window and the view around it. The desktop's frame
// implements it with Qt; tests implement it with a recorder.
class DocumentWindows {
 public:
  virtual ~DocumentWindows() = default;

  // The command state changed: the Next frame button's picture and the enabled commands.
  virtual void CommandStateChanged(PlaybackState state) = 0;
  // Draws the current frame in the view at once (the playback loop's road).
  virtual void PresentFrame() = 0;
  virtual void DrawInfoBar() = 0;
  virtual void PresentFrameAndInfoBar() = 0;
  // Asks for a repaint of the whole view; `erase` clears it to black first.
  virtual void InvalidateView(bool erase) = 0;
  // Performs pending repaints of the main window now.
  virtual void UpdateMainWindow() = 0;
  // Posts the request to start playback, handled once the current handler has returned.
  virtual void PostPlaybackRequest() = 0;
  // One pass over the pending window messages.
  virtual void PumpMessages() = 0;
  // Waits up to `milliseconds` for messages, handling those that come; false when it cannot.
  virtual bool WaitForMessages(std::uint32_t /*milliseconds*/) { return false; }
  virtual void LowerInputPanel() = 0;
  // A message box with the exclamation icon.
  virtual void ShowMessage(std::string_view text) = 0;
  // The format prompt: true to open; `dont_show_again` tells whether its box was ticked.
  virtual bool ConfirmNewerFormat(std::string_view caption, bool& dont_show_again) = 0;
  // A file has been opened and its first frame is ready (the frame may fit itself to it).
  virtual void FileOpened() = 0;
};

}  // namespace velmora
