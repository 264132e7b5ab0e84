// The latency and edit support every effect editor dialog keeps: it knows
// the effect the dialog edits and who owns it, lets the dialog edit a copy
// of the effect and apply or drop it, keeps the owner's views up to date,
// and shows the effect's latency in a text control of the dialog.
//
// The text control is the dialog's (user-interface tier): the dialog hands
// in a LatencyTextSink. FormatLatency may be called from the playback or
// driver thread; there it only posts message 1399 (lParam the latency) to
// the effect's editor window through core's deferred messages, and the
// window formats the text on the main thread. Everything else runs on the
// main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AudioEffects/EffectEditorUtilities.h"  // IsEffectOwnerKind
#include "AudioEffects/EffectModules.h"

class IAudioEffect;
class IAudioHost;

inline constexpr uint32_t kLatencyMessage = 1399;
// The latency value that asks the effect's linked effect for its latency.
inline constexpr int kLinkedLatency = -4;

// The dialog's latency text control and its label.
struct LatencyTextSink {
  virtual ~LatencyTextSink() = default;
  virtual void SetText(const char* text) = 0;
  virtual void Show(bool latency, bool label) = 0;
};

class CAFXLatencyDisplay {
 public:
  CAFXLatencyDisplay() = default;
  CAFXLatencyDisplay(const CAFXLatencyDisplay&) = delete;
  CAFXLatencyDisplay& operator=(const CAFXLatencyDisplay&) = delete;
  ~CAFXLatencyDisplay();

  // The effect edited, its owner, the owner's chain (null when the effect
  // is edited on its own) and the effect whose latency -4 asks for.
  void Attach(IAudioEffect* effect, const EffectEditorOwner& owner, IAudioEffect* ownerChain,
              IAudioEffect* linked = nullptr);
  // The switches an applied edit gives the copy: with `enabled`, the bypass
  // switch as `bypass` says and the on switch cleared when `clearOn`.
  void SetApplySwitches(bool enabled, bool bypass, bool clearOn);
  IAudioEffect* Effect() const { return effect_; }

  // 8 with editing off (no copy made); -4 without source; 0 while the
  // source processes (nothing copied); -2 when no copy could be made; else
  // 0 with the source kept and its copy made (flags 84 with an owner chain,
  // else 4). An earlier edit is dropped first.
  int BeginEdit(IAudioEffect* source, bool editingOff);
  bool IsEditing() const;
  // Releases the copy when this object holds its only reference.
  int CancelEdit();
  // 8 with editing off; -4 without source or copy; with an owner chain the
  // copy replaces the source there and becomes the edited effect; without,
  // the copy's settings go into the source (a negative answer passed on).
  // Then the owner is told; 6.
  int ApplyEdit();

  bool IsEffectOn() const;
  bool IsLinkedLocallyPlaying() const;
  // Switches the effect on when it is off, not bypassed and not in state
  // 0x400000; then the owner is told. 0.
  int SwitchOn();
  // Repaints the owner's views: the tracks of an object's or track's
  // project. 0.
  int NotifyOwnerChanged();

  // Shows the latency when the owner kind shows one, hides the text and
  // its label otherwise. 0, or -2 without a text control.
  int SetupLatencyDisplay(LatencyTextSink* sink);
  // FormatLatency(samples, null, 0), or -2 without a text control.
  int ShowLatency(int samples);
  // On an audio thread without buffer: posts message 1399 and draws
  // nothing (1 when posted). Otherwise builds "%d smpl", "-----" for a
  // negative latency or "???" when -4 finds no linked effect; with a buffer
  // the text and one blank go there (cut to its size), else to the text
  // control. 0.
  int FormatLatency(int samples, char* buffer, size_t size);
  IAudioHost* GetEffectHost() const;

 private:
  void DropEdit();
  IAudioEffect* effect_ = nullptr;
  IAudioEffect* linked_ = nullptr;
  IAudioEffect* ownerChain_ = nullptr;
  EffectEditorOwner owner_;
  bool switchesEnabled_ = false, setBypass_ = false, clearOn_ = false;
  IAudioEffect* source_ = nullptr;
  IAudioEffect* copy_ = nullptr;
  bool editingOff_ = false;
  LatencyTextSink* sink_ = nullptr;
};
