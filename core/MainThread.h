// Requests handed from worker threads to the main thread.
//
// Work that must run on the main thread (showing a message box, moving the
// progress bar, a status-bar text) is posted here by any thread as a
// request; the main thread runs the requests in the order they were posted
// when the shell's event loop calls DrainMainThreadRequests() (the shell is
// told through ShellHook::MainThreadRequestsPosted()). Each request is kept
// on its own, so two requests posted before the main thread gets to them are
// both run.
//
// The main thread is the thread the shell reports (ShellHook::MainThreadId);
// while none is known no thread counts as the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

using MainThreadRequest = std::function<void()>;

// True on the main thread.
bool IsMainThread();

// Queues a request for the main thread. Any thread. False (nothing queued)
// when there is no main frame to run it or the request is empty.
bool PostToMainThread(MainThreadRequest request);

// Runs the requests queued before the call, in order, and answers how many
// ran. A request that posts new ones leaves them for the next call. Main
// thread only: elsewhere nothing runs and 0 is answered with a log line.
// An exception thrown by a request is logged and does not stop the others.
size_t DrainMainThreadRequests();

// Requests queued and not yet run. Any thread.
size_t PendingMainThreadRequests();

// Queues `text` for the first pane of the main frame's status bar
// (ShellHook::ShowStatusText). Any thread; false without a main frame.
bool PostStatusText(std::string_view text);
