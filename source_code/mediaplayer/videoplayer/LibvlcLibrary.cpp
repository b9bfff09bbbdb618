// The media library and its plug-ins are opened when the first player is
// made, not at the program's start. Every function of it the player calls
// is defined here as a call through the library's own; without the library
// no instance is made, and the player says it cannot play.
#include <vlc/vlc.h>

#include "platform/win/LazyLibrary.h"

namespace {
// Returns the single LazyLibrary for the media library. The function-local static is built on the
// first call, not at program start, and C++ runs that construction once even when two threads call
// together.
LazyLibrary& vlcLibrary() {
    // Named by the versioned shared-object file name, so the loader asks for that major version of
    // the library.
    static LazyLibrary library("libvlc.so.5");
    return library;
}
}  // namespace

// Each QM_LAZY_FORWARD line takes the library accessor, the return type, the function's name, its
// parameter list, the arguments passed on and a last value. That last value is what the player
// gets when the call cannot reach the library: nullptr for pointer results, -1 for status codes,
// volumes and times, libvlc_Error for the state, and nothing for void functions. A missing library
// thus shows up as libvlc_new giving nullptr. The names and signatures must match the declarations
// in vlc/vlc.h, since these lines define the very functions that header declares.
QM_LAZY_FORWARD(vlcLibrary(), libvlc_instance_t*, libvlc_new, (int argc, const char* const* argv), (argc, argv),
                nullptr)
QM_LAZY_FORWARD(vlcLibrary(), void, libvlc_release, (libvlc_instance_t * instance), (instance), )
QM_LAZY_FORWARD(vlcLibrary(), void, libvlc_free, (void* p), (p), )
QM_LAZY_FORWARD(vlcLibrary(), void, libvlc_log_set, (libvlc_instance_t * instance, libvlc_log_cb cb, void* data),
                (instance, cb, data), )
QM_LAZY_FORWARD(vlcLibrary(), int, libvlc_event_attach,
                (libvlc_event_manager_t * manager, libvlc_event_type_t type, libvlc_callback_t callback, void* data),
                (manager, type, callback, data), -1)
QM_LAZY_FORWARD(vlcLibrary(), libvlc_media_t*, libvlc_media_new_location,
                (libvlc_instance_t * instance, const char* mrl), (instance, mrl), nullptr)
QM_LAZY_FORWARD(vlcLibrary(), libvlc_media_t*, libvlc_media_new_path, (libvlc_instance_t * instance, const char* path),
                (instance, path), nullptr)
QM_LAZY_FORWARD(vlcLibrary(), char*, libvlc_media_get_mrl, (libvlc_media_t * media), (media), nullptr)
QM_LAZY_FORWARD(vlcLibrary(), void, libvlc_media_release, (libvlc_media_t * media), (media), )
QM_LAZY_FORWARD(vlcLibrary(), libvlc_media_player_t*, libvlc_media_player_new_from_media, (libvlc_media_t * media),
                (media), nullptr)
QM_LAZY_FORWARD(vlcLibrary(), void, libvlc_media_player_release, (libvlc_media_player_t * player), (player), )
QM_LAZY_FORWARD(vlcLibrary(), libvlc_event_manager_t*, libvlc_media_player_event_manager,
                (libvlc_media_player_t * player), (player), nullptr)
QM_LAZY_FORWARD(vlcLibrary(), libvlc_media_t*, libvlc_media_player_get_media, (libvlc_media_player_t * player),
                (player), nullptr)
QM_LAZY_FORWARD(vlcLibrary(), libvlc_state_t, libvlc_media_player_get_state, (libvlc_media_player_t * player),
                (player), libvlc_Error)
QM_LAZY_FORWARD(vlcLibrary(), libvlc_time_t, libvlc_media_player_get_length, (libvlc_media_player_t * player),
                (player), -1)
QM_LAZY_FORWARD(vlcLibrary(), libvlc_time_t, libvlc_media_player_get_time, (libvlc_media_player_t * player),
                (player), -1)
QM_LAZY_FORWARD(vlcLibrary(), int, libvlc_media_player_play, (libvlc_media_player_t * player), (player), -1)
QM_LAZY_FORWARD(vlcLibrary(), void, libvlc_media_player_stop, (libvlc_media_player_t * player), (player), )
QM_LAZY_FORWARD(vlcLibrary(), void, libvlc_media_player_set_pause, (libvlc_media_player_t * player, int pause),
                (player, pause), )
QM_LAZY_FORWARD(vlcLibrary(), void, libvlc_media_player_set_position, (libvlc_media_player_t * player, float position),
                (player, position), )
QM_LAZY_FORWARD(vlcLibrary(), void, libvlc_media_player_set_xwindow, (libvlc_media_player_t * player, uint32_t window),
                (player, window), )
QM_LAZY_FORWARD(vlcLibrary(), void, libvlc_video_set_key_input, (libvlc_media_player_t * player, unsigned on),
                (player, on), )
QM_LAZY_FORWARD(vlcLibrary(), void, libvlc_video_set_mouse_input, (libvlc_media_player_t * player, unsigned on),
                (player, on), )
QM_LAZY_FORWARD(vlcLibrary(), int, libvlc_audio_output_set, (libvlc_media_player_t * player, const char* name),
                (player, name), -1)
QM_LAZY_FORWARD(vlcLibrary(), int, libvlc_audio_get_volume, (libvlc_media_player_t * player), (player), -1)
QM_LAZY_FORWARD(vlcLibrary(), int, libvlc_audio_set_volume, (libvlc_media_player_t * player, int volume),
                (player, volume), -1)
QM_LAZY_FORWARD(vlcLibrary(), void, libvlc_audio_set_mute, (libvlc_media_player_t * player, int mute), (player, mute), )
