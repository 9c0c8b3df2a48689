<?php
// Settings of the station's web site. Edit them to match the station; the
// pages read this file on every request.
return [
    // The station's upload period in milliseconds: "ftpへのファイルアップロ－ド周期"
    // (Cycle_Time2) in the upload settings, at least 1000. The page refreshes
    // the picture at this period, and the site accepts at most one camera
    // command per period.
    'period_ms' => 4000,

    // "リモートコントロール競合禁止タイムアウト（秒）" (ExcTimeOut), the same number
    // as in the station: the station keeps a visitor's control until their
    // last command is this many seconds old, and the site offers the next
    // visitor the camera from then on. Keep it short (10 to 20): it is the
    // pause at every hand-over.
    'conflict_timeout' => 15,

    // How long one visitor's turn lasts, in seconds, when others wait. A
    // visitor alone keeps the camera as long as they send commands.
    'turn_seconds' => 60,

    // How many places (the turn and the queue together) visitors from one
    // address may hold; an IPv6 /64 counts as one address.
    'places_per_address' => 2,

    // The picture counts as stale, and the page says so, when it is older
    // than this many periods.
    'stale_periods' => 3,

    // The station's time zone: command times are written in it, as the
    // station writes its own times.
    'timezone' => 'Asia/Tokyo',

    // The JPEG the station uploads into this directory (its file name only).
    'picture' => 'live.jpg',

    // The camera as the station drives it. Visitors never choose these.
    'camera_model' => 'Sony EVI-D30',   // or 'Sony EVI-G20'
    'camera_address' => 1,              // 1 to 7
    'pan_speed' => 5,                   // 1 to 14
    'tilt_speed' => 5,                  // 1 to 14

    // What visitors may do. 'power', 'reset' and 'reset_all' switch the
    // camera off or move it back to its start; add them only if visitors
    // should be able to.
    'operations' => ['pan', 'tilt', 'zoom', 'home', 'ae', 'brighter', 'darker'],

    // Named views: one button each, which turns the camera to the pan and
    // tilt steps (-10 to 10) and the zoom step (0 to 10) in one command. The
    // station carries them out from version 3.13 on; an older one ignores
    // them. Leave the list empty for no view buttons.
    'views' => [
        // ['name' => '正面', 'pan' => 0, 'tilt' => 0, 'zoom' => 0],
        // ['name' => '入口', 'pan' => -6, 'tilt' => -2, 'zoom' => 4],
    ],

    // A directory OUTSIDE the web server's document root for the site's
    // secret key, its lock and its state. The web server must be able to
    // write there, visitors must not be able to read it. The default is a
    // folder next to the document root when this site lies one level below
    // it (public_html/halvex2 -> halvex-private beside public_html).
    'private_dir' => dirname(__DIR__, 2) . '/halvex-private',

    // The owner's check page, check.php?key=...: off while empty. Set a long
    // random text (16 characters or more) to turn it on, and empty it again
    // when the site works.
    'check_key' => '',

    // The web server's access log, if PHP may read it: the check page finds
    // the station's last fetch of command.txt there.
    'access_log' => '',
];
