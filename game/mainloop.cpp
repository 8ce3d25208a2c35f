/*
 * Sets the game up, runs one frame at a time and ends it. game_startup opens the display (full
 * screen unless game_start_wishes.window asks for a window), makes the sprite images, loads the
 * media and the saved values, and hooks the saving to a lost display and an ending session.
 * game_frame draws the backdrop, runs the frame of the current game_state, flips, then reads keys
 * and waits out a suspension. game_shutdown saves the values and removes the hooks. screen_grab
 * holds the picture that the pause, title and results states show dimmed behind their menus.
 */
#include "game/mainloop.h"

#include <cstdio>
#include <memory>
#include <string>

#include "game/alien.h"
#include "game/apart.h"
#include "game/cues.h"
#include "game/engine.h"
#include "game/globals.h"
#include "game/host_hooks.h"
#include "game/menu.h"
#include "game/msurface.h"
#include "game/play.h"
#include "game/player.h"
#include "game/points.h"
#include "game/pshot.h"
#include "game/qvdraw.h"
#include "game/results.h"
#include "game/saved_values.h"
#include "kelvora/system/hook.h"
#include "kelvora/system/session_end.h"

using namespace kelvora;

// Filled in by the caller before game_startup: open_display reads window, and game_startup reads
// mute.
start_wishes game_start_wishes;

namespace {

// Sprite frames cut from the sheet: image, frame, top-left corner in the sheet.
void grab_sprites()
{
    // GrabImage copies from the screen, so this works only while load_media's sheet is drawn at
    // (0, 0) into images create_sprite_images made. Frames sit one pixel apart: ship frame 1
    // starts at 1 + 187 = 188, one past the 186-pixel frame 0; surface frames step 51 for 50
    // pixels, debris 41 for 40.
    GrabImage(flame_img, 377, 1, 0);
    GrabImage(alien_img, 574, 1, 0);
    GrabImage(shot_img, 513, 1, 0);
    GrabImage(glow_img, 438, 1, 0);
    for (int f = 0; f < 2; ++f)
        GrabImage(ship_img, 1 + 187 * f, 1, f);
    for (int f = 0; f < 4; ++f)
        GrabImage(surface_img, 1 + 51 * f, 125, f);
    for (int f = 0; f < 8; ++f)
        GrabImage(debris_img, 1 + 41 * f, 82, f);
}

bool open_display()
{
    // The third argument picks full screen (1) or a window (0).
    if (!game_start_wishes.window && Graphics(640, 480, 1, 60, 2))
        return true;
    // No 640x480 full-screen mode: the same picture in a window.
    if (Graphics(640, 480, 0, 60, 2))
        return true;
    const std::string why = LastGraphicsError();
    // The shell's report_if_no_display adds a message box for this on Windows.
    std::fprintf(stderr, "Kelvora 3D: cannot open a 640x480 display%s%s\n", why.empty() ? "" : ": ", why.c_str());
    return false;
}

void save_values()
{
    anaglyph_io(2);
    hiscore_io(1);
}

// The display gone for good (its server ended), or the session ending (the
// system may end the process once this returns): the values are kept as a
// normal end keeps them, once they have been read.
THookData save_values_now(int, THookData data, THookData)
{
    // Runs from the hooks game_startup adds after the values have been read, so it never writes
    // over them with defaults.
    save_values();
    return data;
}

}  // namespace

void create_string_tables()
{
    // Eleven steps of 10 %, index 0 being "Off" and 10 "Max".
    const char* volumes[11] = {"Off", "10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "Max"};
    for (int i = 0; i < 11; ++i)
        volume_names[i] = volumes[i];
    const char* items[6] = {"Start Game", "3D Graphics: ", "Retro Line FX: ", "Sound Volume: ", "Music Volume: ",
                            "Exit Game"};
    for (int i = 0; i < 6; ++i)
        menu_items[i] = items[i];
    const char* modes[5] = {"Off", "M\\G", "R\\G", "R\\C", "R\\B"};
    for (int i = 0; i < 5; ++i)
        mode_names[i] = modes[i];
    onoff_names[0] = "Off";
    onoff_names[1] = "On";
}

void load_media()
{
    game_font = LoadImageFont("incbin::fonts\\zenbu___.ttf", 22, 4);
    SetImageFont(game_font);
    // The big pictures are only drawn: their pixels stay in the driver alone.
    const int drawn_only = GetAutoImageFlags() | IMAGE_RELOADABLE;
    // The flags include IMAGE_RELOADABLE on top of the automatic ones, so the pixmap is let go
    // once drawn and read from the embedded resource again only if it is wanted.
    back_img1 = LoadImage("incbin::graphx\\kvora_bd01.png", drawn_only);
    back_img2 = LoadImage("incbin::graphx\\kvora_bd02.png", drawn_only);
    // -1 takes the automatic flags alone, so these pictures keep their pixmaps.
    mount_img1 = LoadImage("incbin::graphx\\kvora_mt01.png", -1);
    mount_img2 = LoadImage("incbin::graphx\\kvora_mt02.png", -1);
    title_img = LoadImage("incbin::graphx\\kvora3D_title.png", drawn_only);
    pointer_img = LoadImage("incbin::graphx\\dmpointer.png", -1);
    auto sheet = LoadImage("incbin::graphx\\kvora_sf01.png", -1);
    // The sheet is drawn on a cleared screen only for grab_sprites to copy from; it must be
    // grabbed before anything else draws.
    Cls();
    DrawImage(sheet, 0, 0, 0);
    grab_sprites();
    CenterImageHandle(title_img);
    snd_laser = LoadSound("data\\laserfire.ogg", 0);
    snd_alienhit = LoadSound("data\\alienhit.ogg", 0);
    snd_newgame = LoadSound("data\\newgame.ogg", 0);
    snd_endgame = LoadSound("data\\endgame.ogg", 0);
    snd_alienmiss = LoadSound("data\\alienmiss.ogg", 0);
}

// The pictures and sounds load_media and the logo take, decoded while the
// display opens.
void preload_media()
{
    for (const char* picture : {"incbin::graphx\\kvora_bd01.png", "incbin::graphx\\kvora_bd02.png",
                                "incbin::graphx\\kvora_mt01.png", "incbin::graphx\\kvora_mt02.png",
                                "incbin::graphx\\kvora3D_title.png", "incbin::graphx\\dmpointer.png",
                                "incbin::graphx\\kvora_sf01.png", "Incbin::graphx\\qvlogo.png"})
        PreloadImage(picture);
    for (const char* sound : {"data\\moontitle.ogg", "data\\laserfire.ogg", "data\\alienhit.ogg",
                              "data\\newgame.ogg", "data\\endgame.ogg", "data\\alienmiss.ogg"})
        PreloadSound(sound);
}

void draw_backdrop()
{
    Cls();
    // Menu states draw no scene, only the grabbed picture tinted dark blue.
    if (game_state == STATE_PAUSE || game_state == STATE_TITLE || game_state == STATE_RESULTS) {
        SetColor(50, 50, 100);
        SetBlend(1);
        DrawImage(screen_grab, 0, 0, 0);
        return;
    }
    SetColor(255, 255, 255);
    qvdraw->sip(4, 0.6f, 0, 1, 1);
    DrawImage(back_img1, 0, 0, 0);
    // Without 3D the second backdrop layer is drawn in dark grey.
    if (mode3d == 0)
        SetColor(80, 80, 80);
    qvdraw->sip(4, 0.6f, 0, 1, 1);
    qvdraw->i3d(back_img1, 0, 0, 0, -4.0f, 0, 1);
    qvdraw->sip(4, 0.8f, 0, 1, 1);
    qvdraw->i3d(back_img2, 0, 0, 0, -10.0f, 0, 1);

    // The scroll offsets wrap to one tile spacing (230 and 140), so the repeated mountains always
    // cover the left edge: mount_x1 at -231 goes back to 0, and at 5 goes to -230.
    if (mount_x1 < -230)
        mount_x1 = 0;
    if (mount_x2 < -140)
        mount_x2 = 0;
    if (mount_x1 > 0)
        mount_x1 = -230;
    if (mount_x2 > 0)
        mount_x2 = -140;

    qvdraw->sip(4, 1.0f, 0, 1, 1);
    int x = static_cast<int>(mount_x2);
    for (int i = 0; i < 6; ++i, x += 140)
        qvdraw->i3d(mount_img2, x, 205, 0, -8.0f, 0, 1);
    x = static_cast<int>(mount_x1);
    for (int i = 0; i < 4; ++i, x += 230)
        qvdraw->i3d(mount_img1, x, 236, 0, -6.0f, 0, 1);

    msurface_tag::update_all();
}

void retro_lines(int shade)
{
    if (retro_fx != 1)
        return;
    // Blend 2 for the 240 odd rows (1 to 479), then blend 1 again for what follows.
    SetColor(shade, shade, shade);
    SetBlend(2);
    for (int y = 1; y <= 479; y += 2)
        DrawLine(0, y, 639, y, 1);
    SetBlend(1);
}

void destroy_objects()
{
    alien_tag::destroy_all();
    pshot_tag::destroy_all();
    apart_tag::destroy_all();
    points_tag::destroy_all();
}

void pause_game()
{
    game_state = STATE_PAUSE;
    GrabImage(screen_grab, 0, 0, 0);
    MoveMouse(320, 250);
    FlushKeys();
    FlushMouse();
    StopChannel(music_channel);
    play_music(1);
}

void leave_game_to_title(bool flush)
{
    // The state is set to play for one draw_backdrop so that screen_grab takes the game scene, not
    // the old grab, before the objects go.
    player->update();
    game_state = STATE_PLAY;
    draw_backdrop();
    game_state = STATE_TITLE;
    destroy_objects();
    GrabImage(screen_grab, 0, 0, 0);
    MoveMouse(320, 250);
    if (flush) {
        FlushKeys();
        FlushMouse();
    }
    StopChannel(music_channel);
    play_music(1);
}

void check_keys()
{
    // Escape: on the title it quits, in the pause it returns to the title, and in play it pauses.
    if (KeyHit(27)) {
        if (game_state == STATE_TITLE)
            quit_game = 1;
        else if (game_state == STATE_PAUSE)
            leave_game_to_title(true);
        else if (game_state == STATE_PLAY)
            pause_game();
    }
    // Space or joystick button 2 toggles between play and pause; on the title and results it does
    // nothing here.
    int space = KeyHit(32);
    if (!space)
        space = JoyHit(2, 0);
    if (space) {
        if (game_state == STATE_PLAY) {
            pause_game();
        } else if (game_state == STATE_PAUSE) {
            game_state = STATE_PLAY;
            FlushMouse();
            FlushKeys();
            StopChannel(music_channel);
            play_music(2);
        }
    }
    if (AppTerminate())
        quit_game = 1;
}

void check_suspend()
{
    // Blocks while the program is suspended, with the music paused, until it comes back or is told
    // to close.
    if (!AppSuspended())
        return;
    const bool was_playing = ChannelPlaying(music_channel) != 0;
    if (was_playing)
        PauseChannel(music_channel);
    // A close while away (the desktop session ending) ends the game in order.
    while (AppSuspended() && !quit_game) {
        if (AppTerminate())
            quit_game = 1;
        else
            idle_wait();
    }
    if (was_playing)
        ResumeChannel(music_channel);
}

void create_sprite_images()
{
    // These images get their handle in the middle; the flame, made after, keeps its handle at the
    // top-left corner.
    SetAutoMidHandle(1);
    ship_img = CreateImage(186, 78, 2, -1);
    surface_img = CreateImage(50, 40, 4, -1);
    alien_img = CreateImage(56, 92, 1, -1);
    shot_img = CreateImage(58, 60, 1, -1);
    glow_img = CreateImage(72, 72, 1, -1);
    debris_img = CreateImage(40, 40, 8, -1);
    SetAutoMidHandle(0);
    flame_img = CreateImage(58, 116, 1, -1);
}

bool game_startup()
{
    SetAppTitle("Kelvora 3D");
    SetMaskColor(0, 0, 0);
    // 9 is IMAGE_MASKED | IMAGE_DYNAMIC.
    SetAutoImageFlags(9);
    // Before open_display, so the pictures and sounds decode while the display opens.
    preload_media();
    if (!open_display())
        return false;
    JoyCount();

    qvdraw = std::make_shared<qvdraw_tag>();
    player = std::make_shared<player_tag>();

    screen_grab = CreateImage(640, 480, 1, -1);
    create_sprite_images();

    shot_list.clear();
    alien_list.clear();
    part_list.clear();
    points_list.clear();
    surface_list.clear();
    create_string_tables();
    music_channel = AllocChannel();
    // Muting sets every volume and step to zero for this run.
    if (game_start_wishes.mute) {
        sound_step = music_step = 0;
        sound_volume = music_volume = 0.0f;
    }

    HideMouse();
    // The seed is kept in rnd_seed as well as given to SeedRnd.
    rnd_seed = Millisecs();
    SeedRnd(rnd_seed);
    load_media();
    msurface_tag::create_em();
    anaglyph_io(1);
    hiscore_io(0);
    AddHook(DisplayLostHook(), save_values_now, nullptr);
    AddHook(SessionEndHook(), save_values_now, nullptr);
    show_logo(-25);
    player_tag::reset(1);
    game_state = STATE_TITLE;
    aliens_left = 0;
    MoveMouse(320, 250);
    return true;
}

void game_frame()
{
    // Order matters: the backdrop comes before the state's frame, and the HUD and lines go over
    // both before Flip. Keys are read after the flip, so they act on the next frame.
    notify_frame_start();
    draw_backdrop();
    ClearCollisionLayers(0);
    switch (game_state) {
    case STATE_PLAY: play_frame(); break;
    case STATE_PAUSE:
    case STATE_TITLE: menu_frame(); break;
    case STATE_RESULTS: results_frame(); break;
    default: break;
    }
    draw_hud();
    retro_lines(5);
    Flip(-1);
    check_keys();
    check_suspend();
}

void game_shutdown()
{
    // The half-second delay happens only when music was still playing.
    if (ChannelPlaying(music_channel)) {
        StopChannel(music_channel);
        Delay(500);
    }
    save_values();
    // Removed after the final save, so a hook cannot fire during shutdown and save a second time.
    RemoveHook(DisplayLostHook(), save_values_now, nullptr);
    RemoveHook(SessionEndHook(), save_values_now, nullptr);
}
