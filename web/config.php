<?php
// Settings of the station's web site. Edit them to match the station; the
// pages read this file on every request.
return [
    // The station's upload period in milliseconds: "ftpへのファイルアップロ－ド周期"
    // (Cycle_Time2) in the upload settings. The page refreshes the picture at
    // this period, and the site accepts at most one camera command per period.
    'period_ms' => 4000,

    // "リモートコントロール競合禁止タイムアウト（秒）" (ExcTimeOut): a visitor keeps
    // control until their last command is this many seconds old.
    'conflict_timeout' => 60,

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

    // A directory OUTSIDE the web server's document root for the site's
    // secret key, its lock and its state. The web server must be able to
    // write there, visitors must not be able to read it. The default is a
    // folder next to the document root when this site lies one level below
    // it (public_html/halvex2 -> halvex-private beside public_html).
    'private_dir' => dirname(__DIR__, 2) . '/halvex-private',
];
