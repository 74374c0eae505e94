#pragma once

// The reducer's long-running effects, one id each. Every effect under one of them is started with
// CancelInFlight::yes, so starting it again replaces the running one.
namespace AppFeature {

// The engine's event-stream loop, and the 2-second wait that reopens it (with the loop it then reads);
// the watch for the running engine ending by itself.
enum class SidecarCancelID { eventStream, reconnect, exitWatch };
// The 2-second re-read loop of the open chat.
enum class ReconciliationCancelID { polling };
// The 30-second retry after a failed sync.
enum class SyncCancelID { debounce };
// The relay poll loop.
enum class RelayCancelID { polling };
// Loads made for one chat or one folder (messages, session lists), cancelled when the chat or the
// folder changes so a late answer never lands in another one.
enum class SelectionLoadCancelID { load };
// Every effect the reducer starts, sign-out's own excepted (the reducer puts each one under it):
// sign-out cancels them all, so nothing of the signed-out session (a re-read, a load, a send, a
// key pull, a late failure) reaches the stopped engine, the keychain or the sign-in screen.
enum class SessionWorkCancelID { all };

} // namespace AppFeature
