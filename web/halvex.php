<?php
// What the viewer, the state, the command and the check scripts share: the
// owner's settings, the visitor's identity, the turns, and the station's
// record files (Shift-JIS, CR LF, two fields a line, read by position).
declare(strict_types=1);

// Errors go to the server's log, never into an answer: a rented host often
// has display_errors on, and a warning there names the site's file paths.
ini_set('display_errors', '0');
ini_set('log_errors', '1');

const HX_TOKEN_COOKIE = 'halvex_token';
const HX_NO_COMMAND = 'No Command';
const HX_LIVE_STOP = 'Live Stop';
const HX_COMMAND_FILE = 'command.txt';
const HX_CAMINFO_FILE = 'caminfo.txt';
const HX_POINT_FILE = 'point.txt';
const HX_MODELS = ['Sony EVI-D30', 'Sony EVI-G20'];
// Long enough that IDs do not collide, short enough for the station's
// 64-character limit and the status window.
const HX_ID_LENGTH = 24;
// The station takes at most one command a period, and tells a new command
// from the one it carried out by a command time in whole seconds.
const HX_SHORTEST_PERIOD_MS = 1000;
// How long a script waits for the site's lock before it answers 503: a
// visitor is told at once to try again rather than holding a PHP worker.
const HX_LOCK_BUDGET_MS = 500;
// A queue entry lapses when its page has not asked for the state for this
// many periods.
const HX_LAPSE_PERIODS = 3;
// How often a command that the station's reset overwrote is written again.
const HX_REWRITES = 3;
const HX_UNAVAILABLE = 'ただいま操作できません。';

// Visitor operations: the code of record 3 and, for those that carry a
// value, its record and range. Power, reset and reset-all are listed here
// but usable only when config.php names them; a view only when config.php
// lists views.
const HX_OPERATIONS = [
    'power' => ['code' => 0, 'record' => 12, 'min' => 0, 'max' => 1],
    'home' => ['code' => 2],
    'zoom' => ['code' => 3, 'record' => 8, 'min' => 0, 'max' => 10],
    'pan' => ['code' => 4, 'record' => 10, 'min' => -10, 'max' => 10],
    'tilt' => ['code' => 5, 'record' => 9, 'min' => -10, 'max' => 10],
    'ae' => ['code' => 6, 'record' => 11, 'min' => 0, 'max' => 1],
    'brighter' => ['code' => 7],
    'darker' => ['code' => 8],
    'reset' => ['code' => 9],
    'reset_all' => ['code' => 10],
    // The value is the number of the view in config.php; its zoom, tilt and
    // pan go into records 8, 9 and 10.
    'view' => ['code' => 11],
];

// Records 8..12 of command.txt, their place in caminfo.txt (1-based) and
// the value used while caminfo.txt has none.
const HX_CAMERA_VALUES = [
    8 => ['caminfo' => 6, 'min' => 0, 'max' => 10, 'default' => 0],     // zoom step
    9 => ['caminfo' => 7, 'min' => -10, 'max' => 10, 'default' => 0],   // tilt step
    10 => ['caminfo' => 8, 'min' => -10, 'max' => 10, 'default' => 0],  // pan step
    11 => ['caminfo' => 9, 'min' => 0, 'max' => 1, 'default' => 1],     // AE flag
    12 => ['caminfo' => 10, 'min' => 0, 'max' => 1, 'default' => 1],    // power flag
];

// A view's steps and the records they go to.
const HX_VIEW_STEPS = [
    'zoom' => ['record' => 8, 'min' => 0, 'max' => 10],
    'tilt' => ['record' => 9, 'min' => -10, 'max' => 10],
    'pan' => ['record' => 10, 'min' => -10, 'max' => 10],
];

const HX_REMARKS = [
    1 => 'ユーザーＩＤ', 2 => '指令時間', 3 => 'コマンド', 4 => 'カメラ機種',
    5 => 'アドレス', 6 => 'チルト速度', 7 => 'パン速度', 8 => 'ズーム',
    9 => 'チルト', 10 => 'パン', 11 => 'AE', 12 => '電源',
];

final class HxFailure extends RuntimeException
{
}

function hx_fail(string $message): never
{
    throw new HxFailure($message);
}

// The owner's settings, each checked: a wrong value stops the site with a
// message that names it rather than steering the camera with it.
function hx_config(): array
{
    static $config = null;
    if ($config !== null) {
        return $config;
    }
    [$checked, $faults] = hx_check_config(hx_raw_config());
    if ($faults !== []) {
        hx_fail($faults[0]);
    }
    date_default_timezone_set($checked['timezone']);
    return $config = $checked;
}

function hx_raw_config(): mixed
{
    return require __DIR__ . '/config.php';
}

// Every fault of a config.php, not only the first: the check page lists
// them all. Returns [settings, faults].
function hx_check_config(mixed $c): array
{
    if (!is_array($c)) {
        return [[], ['config.php must return an array']];
    }
    $faults = [];
    $int = function (string $key, int $min, int $max, ?int $default = null, string $why = '')
        use ($c, &$faults): int {
        $value = $c[$key] ?? $default;
        if (!is_int($value) || $value < $min || $value > $max) {
            $faults[] = "config.php: '$key' must be a whole number from $min to $max$why";
            return $default ?? $min;
        }
        return $value;
    };
    $config = [
        'period_ms' => $int('period_ms', HX_SHORTEST_PERIOD_MS, 3600000, null,
            ' (milliseconds; the station takes at most one command a second)'),
        'conflict_timeout' => $int('conflict_timeout', 0, 86400),
        'turn_seconds' => $int('turn_seconds', 10, 86400, 60),
        'places_per_address' => $int('places_per_address', 1, 1000, 2),
        'stale_periods' => $int('stale_periods', 1, 1000),
        'camera_address' => $int('camera_address', 1, 7),
        'pan_speed' => $int('pan_speed', 1, 14),
        'tilt_speed' => $int('tilt_speed', 1, 14),
    ];
    $model = $c['camera_model'] ?? null;
    if (!in_array($model, HX_MODELS, true)) {
        $faults[] = "config.php: 'camera_model' must be one of " . implode(', ', HX_MODELS);
    }
    $config['camera_model'] = is_string($model) ? $model : HX_MODELS[0];
    $zone = $c['timezone'] ?? null;
    if (!is_string($zone) ||
        !in_array($zone, DateTimeZone::listIdentifiers(DateTimeZone::ALL_WITH_BC), true)) {
        $faults[] = "config.php: 'timezone' must be a time zone PHP knows, such as 'Asia/Tokyo' or 'Etc/UTC'";
        $zone = 'UTC';
    }
    $config['timezone'] = $zone;
    $picture = $c['picture'] ?? '';
    if (!is_string($picture) || !preg_match('/^[A-Za-z0-9_-][A-Za-z0-9._-]{0,99}$/', $picture)) {
        $faults[] = "config.php: 'picture' must be a plain file name in this directory";
        $picture = 'live.jpg';
    }
    $config['picture'] = $picture;
    $operations = $c['operations'] ?? null;
    $config['operations'] = [];
    if (!is_array($operations)) {
        $faults[] = "config.php: 'operations' must be a list";
    } else {
        foreach ($operations as $name) {
            if (!is_string($name) || !isset(HX_OPERATIONS[$name])) {
                $faults[] = "config.php: unknown operation in 'operations'";
            } elseif ($name !== 'view') {
                $config['operations'][] = $name;
            }
        }
        $config['operations'] = array_values(array_unique($config['operations']));
    }
    $config['views'] = [];
    $views = $c['views'] ?? [];
    if (!is_array($views) || !array_is_list($views) || count($views) > 12) {
        $faults[] = "config.php: 'views' must be a list of at most 12 views";
        $views = [];
    }
    foreach ($views as $number => $view) {
        $name = is_array($view) ? ($view['name'] ?? null) : null;
        $fault = !is_string($name) || trim($name) === '' || mb_strlen($name) > 20;
        foreach (HX_VIEW_STEPS as $step => $range) {
            $value = is_array($view) ? ($view[$step] ?? null) : null;
            $fault = $fault || !is_int($value) || $value < $range['min'] || $value > $range['max'];
        }
        if ($fault) {
            $faults[] = "config.php: view " . ($number + 1) . " needs a 'name' of 1 to 20 characters, " .
                "'pan' and 'tilt' from -10 to 10 and 'zoom' from 0 to 10";
            continue;
        }
        $config['views'][] = ['name' => $name, 'pan' => $view['pan'], 'tilt' => $view['tilt'],
            'zoom' => $view['zoom']];
    }
    if (!isset($c['private_dir']) || !is_string($c['private_dir']) || $c['private_dir'] === '') {
        $faults[] = "config.php: 'private_dir' must name a directory";
    }
    $config['private_dir'] = (string)($c['private_dir'] ?? '');
    $key = $c['check_key'] ?? '';
    if (!is_string($key) || ($key !== '' && strlen($key) < 16)) {
        $faults[] = "config.php: 'check_key' must be empty (no check page) or at least 16 characters";
        $key = '';
    }
    $config['check_key'] = $key;
    $log = $c['access_log'] ?? '';
    $config['access_log'] = is_string($log) ? $log : '';
    return [$config, $faults];
}

function hx_site_file(string $name): string
{
    return __DIR__ . '/' . $name;
}

// When a station that is off by its schedule starts again, from the
// status.json it uploads beside the picture: "12/14 06:22" in the site's
// time zone, or null while it is live, has no next start or the file is
// missing, foreign or in the past.
function hx_next_start(int $now): ?string
{
    $text = @file_get_contents(hx_site_file('status.json'), false, null, 0, 65536);
    $status = is_string($text) ? json_decode($text, true) : null;
    if (!is_array($status) || ($status['live'] ?? true) !== false) {
        return null;
    }
    $next = $status['next_switch'] ?? null;
    if (!is_array($next) || ($next['live'] ?? false) !== true || !is_string($next['at'] ?? null)) {
        return null;
    }
    try {
        $at = new DateTimeImmutable($next['at']);
    } catch (Exception $e) {
        return null;
    }
    if ($at->getTimestamp() <= $now) {
        return null;
    }
    return $at->setTimezone(new DateTimeZone(date_default_timezone_get()))->format('n/j H:i');
}

// Who PHP runs as, for messages that tell the owner why a folder is not
// writable.
function hx_php_user(): string
{
    if (function_exists('posix_geteuid')) {
        $uid = posix_geteuid();
        $user = posix_getpwuid($uid);
        return ($user['name'] ?? '?') . " (uid $uid)";
    }
    return get_current_user() . ' (by the script owner)';
}

function hx_owner_text(string $path): string
{
    $uid = @fileowner($path);
    if ($uid === false) {
        return 'missing';
    }
    $name = function_exists('posix_getpwuid') ? (posix_getpwuid($uid)['name'] ?? (string)$uid) : (string)$uid;
    return sprintf('owner %s (uid %d), mode %o', $name, $uid, fileperms($path) & 07777);
}

// Where a path will lie once created: its nearest existing ancestor with
// the links resolved, and the rest as written. Null for a path with "..".
function hx_future_path(string $path): ?string
{
    $rest = [];
    $current = rtrim($path, '/');
    while ($current !== '' && !file_exists($current)) {
        $part = basename($current);
        if ($part === '..' || $part === '.') {
            return null;
        }
        array_unshift($rest, $part);
        $parent = dirname($current);
        if ($parent === $current) {
            break;
        }
        $current = $parent;
    }
    $base = realpath($current === '' ? '/' : $current);
    if ($base === false) {
        return null;
    }
    return rtrim($base, '/') . ($rest === [] ? '' : '/' . implode('/', $rest));
}

function hx_inside(string $path, string $folder): bool
{
    return $path === $folder || str_starts_with($path . '/', rtrim($folder, '/') . '/');
}

// Why a private directory would be served to visitors, or null when it is
// safe: inside the document root, or inside this site's own folders (for a
// host whose DOCUMENT_ROOT is not the folder it really serves).
function hx_private_dir_fault(string $dir): ?string
{
    $future = hx_future_path($dir);
    if ($future === null) {
        return "config.php: 'private_dir' ($dir) cannot be resolved";
    }
    $root = realpath((string)($_SERVER['DOCUMENT_ROOT'] ?? ''));
    if ($root !== false && $root !== '' && $root !== '/' && hx_inside($future, $root)) {
        return "config.php: 'private_dir' ($future) must lie outside the web server's document root ($root)";
    }
    if (hx_inside($future, __DIR__)) {
        return "config.php: 'private_dir' ($future) must lie outside the site's folder";
    }
    return null;
}

// The private directory, created on first use, after it was found safe; a
// deny-all .htaccess in it keeps Apache from serving it should the document
// root ever be moved above it.
function hx_private_dir(): string
{
    static $real = null;
    if ($real !== null) {
        return $real;
    }
    $dir = hx_config()['private_dir'];
    $fault = hx_private_dir_fault($dir);
    if ($fault !== null) {
        hx_fail($fault);
    }
    if (!is_dir($dir) && !@mkdir($dir, 0700, true) && !is_dir($dir)) {
        hx_fail("config.php: 'private_dir' ($dir) cannot be created by PHP, which runs as " .
            hx_php_user() . '; its parent ' . dirname($dir) . ': ' . hx_owner_text(dirname($dir)));
    }
    $path = realpath($dir);
    if ($path === false || !is_writable($path)) {
        hx_fail("config.php: 'private_dir' ($dir) is not writable by PHP, which runs as " .
            hx_php_user() . '; the folder: ' . hx_owner_text($dir));
    }
    if (!is_file($path . '/.htaccess')) {
        @file_put_contents($path . '/.htaccess', "Require all denied\nDeny from all\n");
    }
    return $real = $path;
}

// The server-side key of the visitor IDs, made once. Created with "x" so
// that two first requests cannot each make their own.
function hx_secret(): string
{
    $path = hx_private_dir() . '/secret.key';
    $handle = @fopen($path, 'x');
    if ($handle !== false) {
        chmod($path, 0600);
        fwrite($handle, bin2hex(random_bytes(32)));
        fclose($handle);
    }
    for ($attempt = 0; $attempt < 20; ++$attempt) {
        $secret = @file_get_contents($path);
        if (is_string($secret) && strlen($secret) === 64) {
            return $secret;
        }
        usleep(10000);
    }
    hx_fail('the secret key in private_dir cannot be read');
}

// The visitor's token from the cookie, or null when there is none of the
// form the site issues.
function hx_token(): ?string
{
    $token = $_COOKIE[HX_TOKEN_COOKIE] ?? null;
    return is_string($token) && preg_match('/^[0-9a-f]{32}$/', $token) ? $token : null;
}

// The folder of the site as a cookie path: percent-encoded as the browser
// sends it in the address, so a folder name with a blank works.
function hx_cookie_path(): string
{
    $folder = rtrim(dirname($_SERVER['SCRIPT_NAME'] ?? '/'), '/');
    return implode('/', array_map('rawurlencode', explode('/', $folder))) . '/';
}

function hx_https(): bool
{
    $https = $_SERVER['HTTPS'] ?? '';
    return ($https !== '' && strtolower((string)$https) !== 'off') ||
        strtolower((string)($_SERVER['REQUEST_SCHEME'] ?? '')) === 'https';
}

function hx_issue_token(): string
{
    $token = bin2hex(random_bytes(16));
    setcookie(HX_TOKEN_COOKIE, $token, [
        'path' => hx_cookie_path(),
        'httponly' => true,
        'samesite' => 'Strict',
        'secure' => hx_https(),
    ]);
    return $token;
}

// A request from a page of this site: the browser's own Sec-Fetch-Site
// must not say otherwise, and an Origin must be this site's scheme, host
// and port exactly.
function hx_same_origin(): bool
{
    $fetchSite = strtolower((string)($_SERVER['HTTP_SEC_FETCH_SITE'] ?? ''));
    if ($fetchSite === 'cross-site' || $fetchSite === 'same-site') {
        return false;
    }
    $origin = $_SERVER['HTTP_ORIGIN'] ?? null;
    if ($origin === null) {
        return true;
    }
    $host = strtolower((string)($_SERVER['HTTP_HOST'] ?? ''));
    if ($host === '' || !preg_match('/^[a-z0-9.-]+(:[0-9]{1,5})?$|^\[[0-9a-f:.]+\](:[0-9]{1,5})?$/', $host)) {
        return false;
    }
    return hash_equals((hx_https() ? 'https://' : 'http://') . $host, strtolower((string)$origin));
}

// The visitor's address for the limit of places: an IPv6 visitor has a
// whole /64 to pick addresses from.
function hx_address(): string
{
    $address = (string)($_SERVER['REMOTE_ADDR'] ?? '');
    $packed = @inet_pton($address);
    if ($packed !== false && strlen($packed) === 16) {
        return bin2hex(substr($packed, 0, 8)) . '::/64';
    }
    return $address;
}

// The ID that stands in command.txt and caminfo.txt. Both files are
// public, so the ID must not open anything: it is derived from the token
// with the secret and cannot be turned back into a token.
function hx_user_id(string $token): string
{
    return substr(hash_hmac('sha256', $token, hx_secret()), 0, HX_ID_LENGTH);
}

// Records of one of the station's files as [first field, second field],
// decoded from Shift-JIS; null when the file is missing.
function hx_read_records(string $path): ?array
{
    $bytes = @file_get_contents($path);
    if (!is_string($bytes)) {
        return null;
    }
    return hx_parse_records($bytes);
}

function hx_parse_records(string $bytes): array
{
    $records = [];
    foreach (preg_split("/\r?\n/", $bytes) as $line) {
        if ($line === '') {
            continue;
        }
        $records[] = hx_parse_record(mb_convert_encoding($line, 'UTF-8', 'CP932'));
    }
    return $records;
}

// A quoted first field ends at its closing quote; a quoted second field
// runs to the last quote of the line, as the station reads them.
function hx_parse_record(string $line): array
{
    if (str_starts_with($line, '"')) {
        $end = strpos($line, '"', 1);
        if ($end === false) {
            return [substr($line, 1), ''];
        }
        $first = substr($line, 1, $end - 1);
        $rest = substr($line, $end + 1);
        $rest = str_starts_with($rest, ',') ? substr($rest, 1) : $rest;
    } else {
        $comma = strpos($line, ',');
        $first = trim($comma === false ? $line : substr($line, 0, $comma));
        $rest = $comma === false ? '' : substr($line, $comma + 1);
    }
    $rest = trim($rest);
    if (str_starts_with($rest, '"')) {
        $last = strrpos($rest, '"');
        $rest = $last > 0 ? substr($rest, 1, $last - 1) : substr($rest, 1);
    }
    return [$first, $rest];
}

function hx_command_time_text(int $time): string
{
    return date('Y/m/d H:i:s', $time);
}

function hx_parse_command_time(string $text): ?int
{
    $time = DateTime::createFromFormat('!Y/m/d H:i:s', trim($text));
    return $time === false ? null : $time->getTimestamp();
}

// What the station's two files say now. command.txt: whether the station
// serves, and whose command stands in it; the station rewrites it itself
// ("No Command" when control times out, "Live Stop" when it stops), by FTP
// and not atomically, so an empty read is tried again before it counts:
// `$retries` times, 25 ms apart, so that a script holding the lock never
// waits long. caminfo.txt: whose command the station carried out last, and
// when it said so (the file's time).
function hx_files(int $retries = 3): array
{
    $path = hx_site_file(HX_COMMAND_FILE);
    $records = null;
    for ($attempt = 0; ; ++$attempt) {
        clearstatcache(true, $path);
        $records = hx_read_records($path);
        if ($records === null || count($records) > 0 || $attempt >= $retries) {
            break;
        }
        usleep(25000);
    }
    $files = ['serving' => true, 'reason' => '', 'user' => null, 'time' => null,
        'mtime' => (int)@filemtime($path)];
    if ($records === null) {
        $files = ['serving' => false, 'reason' => 'absent'] + $files;
    } elseif (count($records) === 0) {
        $files = ['serving' => false, 'reason' => 'unreadable'] + $files;
    } elseif ($records[0][0] === HX_LIVE_STOP) {
        $files = ['serving' => false, 'reason' => 'live_stop'] + $files;
    } elseif ($records[0][0] !== HX_NO_COMMAND && count($records) >= 2) {
        $files['user'] = $records[0][0];
        $files['time'] = $records[1][0];
    }
    $infoPath = hx_site_file(HX_CAMINFO_FILE);
    clearstatcache(true, $infoPath);
    $info = hx_read_records($infoPath) ?? [];
    $files['info_user'] = count($info) >= 10 ? $info[0][1] : null;
    $files['info_time'] = count($info) >= 10 ? $info[1][1] : null;
    $files['info_mtime'] = (int)@filemtime($infoPath);
    $files['info'] = $info;
    return $files;
}

// Whether caminfo.txt reports this command as carried out.
function hx_carried(array $files, string $user, string $time): bool
{
    return $files['info_user'] === $user && $files['info_time'] === $time;
}

// Records 8..12 as the camera stands in caminfo.txt, each value checked;
// defaults where the file has none.
function hx_camera_values(array $files): array
{
    $values = [];
    foreach (HX_CAMERA_VALUES as $record => $v) {
        $text = $files['info'][$v['caminfo'] - 1][1] ?? '';
        $ok = count($files['info']) >= 10 && preg_match('/^-?[0-9]{1,2}$/', $text) === 1 &&
            (int)$text >= $v['min'] && (int)$text <= $v['max'];
        $values[$record] = $ok ? (int)$text : $v['default'];
    }
    return $values;
}

// ---- The site's own memory in private_dir ----

// The turn, the queue, and the last command accepted (its bytes too, so
// that it can be written again after the station's reset overwrote it).
function hx_load_state(): array
{
    $text = @file_get_contents(hx_private_dir() . '/state.json');
    $state = is_string($text) ? json_decode($text, true) : null;
    return is_array($state) ? $state : [];
}

function hx_save_state(array $state): void
{
    hx_replace_file(hx_private_dir() . '/state.json', json_encode($state), 0600);
}

// Written under a temporary name in the same directory and renamed, so that
// a reader (the station's fetch, the web server) sees the old file or the
// new one, never half of one.
function hx_replace_file(string $path, string $bytes, int $mode): void
{
    $folder = dirname($path);
    $temporary = $folder . '/.' . basename($path) . '.' . bin2hex(random_bytes(6));
    $handle = @fopen($temporary, 'x');
    if ($handle === false) {
        hx_fail("cannot write in $folder: PHP runs as " . hx_php_user() . '; the folder: ' .
            hx_owner_text($folder));
    }
    $written = fwrite($handle, $bytes);
    $closed = fflush($handle) && fclose($handle);
    if ($written !== strlen($bytes) || !$closed || !chmod($temporary, $mode) ||
        !@rename($temporary, $path)) {
        @unlink($temporary);
        hx_fail("cannot replace $path: PHP runs as " . hx_php_user() . '; the file: ' .
            hx_owner_text($path));
    }
}

// The site's lock, taken within HX_LOCK_BUDGET_MS; null when the budget ran
// out. Released by hx_unlock or when the script ends.
function hx_lock()
{
    $lock = @fopen(hx_private_dir() . '/command.lock', 'c');
    if ($lock === false) {
        hx_fail('cannot open the lock in private_dir: PHP runs as ' . hx_php_user());
    }
    $deadline = microtime(true) + HX_LOCK_BUDGET_MS / 1000;
    while (!flock($lock, LOCK_EX | LOCK_NB)) {
        if (microtime(true) >= $deadline) {
            fclose($lock);
            return null;
        }
        usleep(5000);
    }
    return $lock;
}

function hx_unlock($lock): void
{
    flock($lock, LOCK_UN);
    fclose($lock);
}

function hx_now_ms(): int
{
    return (int)floor(microtime(true) * 1000);
}

// ---- Turns ----
//
// One visitor's turn at a time. A turn starts with the owner's first
// accepted command and ends `turn_seconds` later, or when the station let
// the owner's control go, but only once someone waits: alone, a visitor
// steers as long as they like. The next in the queue is offered the turn;
// their commands are taken from the moment the station will take them
// (the previous command carried out + the conflict time-out), so the
// station hands control over in its next cycle. An offer not used within
// `turn_seconds`, and a queue entry whose page stopped asking for the
// state, lapse.
//
// The state is advanced by time alone: state.php works out the same view
// as command.php without writing anything.

// The file a visitor's page touches at every look at the state; its time is
// when the page was last seen.
function hx_seen_path(string $id): string
{
    return hx_private_dir() . '/seen/' . $id;
}

function hx_touch_seen(string $id): void
{
    $dir = hx_private_dir() . '/seen';
    if (!is_dir($dir)) {
        @mkdir($dir, 0700);
    }
    @touch(hx_seen_path($id));
}

function hx_seen_ms(string $id): int
{
    $time = @filemtime(hx_seen_path($id));
    // The file's time is in whole seconds: the page was seen up to a second
    // later than it says.
    return $time === false ? 0 : $time * 1000 + 999;
}

// The seen files of the visitors who dropped out between two states.
function hx_forget_seen(array $before, array $after): void
{
    $ids = fn(array $state) => array_merge(array_column($state['queue'] ?? [], 'id'),
        isset($state['turn']['id']) ? [$state['turn']['id']] : []);
    foreach (array_diff($ids($before), $ids($after)) as $id) {
        @unlink(hx_seen_path($id));
    }
}

// When the station takes a command of someone other than the one in
// command.txt: at once after its reset; else the conflict time-out after it
// carried that command out (caminfo.txt's time, rounded up to the next
// whole second), or, while it has not yet, after the latest it would: one
// period after the command's own time.
function hx_release_ms(array $files): int
{
    if ($files['user'] === null) {
        return $files['mtime'] * 1000;
    }
    $config = hx_config();
    if (hx_carried($files, $files['user'], $files['time'])) {
        return ($files['info_mtime'] + 1 + $config['conflict_timeout']) * 1000;
    }
    $issued = hx_parse_command_time($files['time']) ?? $files['mtime'];
    return ($issued + 1 + $config['conflict_timeout']) * 1000 + $config['period_ms'];
}

// The station's reset overwrote an accepted command it never saw: it reads
// "No Command" while caminfo.txt does not report that command, which is
// still young and still the current turn's.
function hx_overwritten(array $state, array $files, int $nowMs): bool
{
    $last = $state['last'] ?? null;
    $config = hx_config();
    return is_array($last) && $files['serving'] && $files['user'] === null &&
        ($state['turn']['id'] ?? null) === $last['id'] &&
        !hx_carried($files, $last['id'], $last['time']) &&
        ($last['rewrites'] ?? 0) < HX_REWRITES &&
        $nowMs - $last['ms'] <= ($config['conflict_timeout'] + 5) * 1000 + 5 * $config['period_ms'];
}

// command.txt as the turns see it: an overwritten command still stands.
function hx_effective_files(array $state, array $files, int $nowMs): array
{
    if (hx_overwritten($state, $files, $nowMs)) {
        $files['user'] = $state['last']['id'];
        $files['time'] = $state['last']['time'];
    }
    return $files;
}

// When `$turn` ends provided someone waits; null while nothing ends it.
function hx_turn_end(array $turn, array $files, int $nowMs): ?int
{
    $config = hx_config();
    $turnMs = $config['turn_seconds'] * 1000;
    $lapse = max(hx_seen_ms($turn['id']), $turn['offer_ms']) + HX_LAPSE_PERIODS * $config['period_ms'];
    if ($turn['start_ms'] === null) {
        // An offer that is not taken up; open only once the station will take it.
        $open = $files['user'] === $turn['id'] ? 0 : hx_release_ms($files);
        return min($lapse, max($turn['offer_ms'], $open) + $turnMs);
    }
    $end = $turn['start_ms'] + $turnMs;
    if ($files['user'] === null || $files['user'] === $turn['id']) {
        $end = min($end, hx_release_ms($files));
    }
    return $end;
}

// The state at `$nowMs`: lapsed entries gone, ended turns passed on.
function hx_advance(array $state, array $files, int $nowMs): array
{
    $lapse = HX_LAPSE_PERIODS * hx_config()['period_ms'];
    $queue = [];
    foreach ($state['queue'] ?? [] as $entry) {
        if (max(hx_seen_ms($entry['id']), $entry['joined_ms']) + $lapse >= $nowMs) {
            $queue[] = $entry;
        }
    }
    $turn = $state['turn'] ?? null;
    $event = $nowMs;
    while ($queue !== []) {
        if ($turn !== null) {
            $end = hx_turn_end($turn, $files, $nowMs);
            if ($end === null || $end > $nowMs) {
                break;
            }
            $event = $end;
        }
        $head = array_shift($queue);
        $turn = ['id' => $head['id'], 'addr' => $head['addr'], 'start_ms' => null,
            'offer_ms' => min($event, $nowMs)];
    }
    $state['queue'] = $queue;
    $state['turn'] = $turn;
    return $state;
}

// What a visitor sees of the turns: whose turn it is, when this visitor may
// send, their place in the queue and an estimate of the wait.
function hx_turn_view(array $state, array $files, ?string $me, int $nowMs): array
{
    $config = hx_config();
    $turnMs = $config['turn_seconds'] * 1000;
    $timeoutMs = $config['conflict_timeout'] * 1000;
    $turn = $state['turn'];
    $queue = $state['queue'];
    $ids = array_column($queue, 'id');
    $place = $me === null ? false : array_search($me, $ids, true);
    $view = ['mine' => false, 'started' => false, 'left_ms' => null, 'open_ms' => 0,
        'place' => $place === false ? null : $place + 1, 'length' => count($queue), 'wait_ms' => 0,
        'owner' => $turn['id'] ?? null];
    if ($turn !== null && $turn['id'] === $me) {
        $view['mine'] = true;
        $view['started'] = $turn['start_ms'] !== null;
        $view['open_ms'] = $files['user'] === $me ? 0 : max(0, hx_release_ms($files) - $nowMs);
        if ($view['started']) {
            $view['left_ms'] = max(0, $turn['start_ms'] + $turnMs - $nowMs);
        }
        return $view;
    }
    // The rest of the owner's turn, then one hand-over and one turn for
    // each visitor ahead.
    if ($turn === null) {
        $rest = $files['user'] === null ? 0 : max(0, hx_release_ms($files) - $nowMs);
    } elseif ($turn['start_ms'] !== null) {
        $rest = max(0, $turn['start_ms'] + $turnMs - $nowMs) + $timeoutMs;
    } else {
        $rest = $turnMs + $timeoutMs;
    }
    $ahead = $place === false ? count($queue) : $place;
    $view['wait_ms'] = $rest + $ahead * ($turnMs + $timeoutMs);
    return $view;
}

// ---- Commands ----

// The twelve records of a command, value first, remark second.
function hx_command_bytes(array $values): string
{
    $text = '';
    for ($record = 1; $record <= 12; ++$record) {
        $text .= '"' . $values[$record] . '","' . HX_REMARKS[$record] . "\"\r\n";
    }
    return mb_convert_encoding($text, 'CP932', 'UTF-8');
}

// Puts command.txt back to the command the station's reset overwrote.
// Called with the lock held; the state is saved first, so a failure leaves
// nothing half done.
function hx_rewrite_overwritten(array $state, array $files, int $nowMs): bool
{
    if (!hx_overwritten($state, $files, $nowMs)) {
        return false;
    }
    $state['last']['rewrites'] = ($state['last']['rewrites'] ?? 0) + 1;
    hx_save_state($state);
    hx_replace_file(hx_site_file(HX_COMMAND_FILE), base64_decode($state['last']['bytes']), 0644);
    error_log("halvex site: command of {$state['last']['id']} ({$state['last']['time']}) written " .
        'again after the station reset command.txt');
    return true;
}

function hx_send_json(int $status, array $body, array $headers = []): void
{
    if (ob_get_level() > 0) {
        ob_clean();
    }
    http_response_code($status);
    header('Content-Type: application/json; charset=UTF-8');
    header('Cache-Control: no-store');
    header('X-Content-Type-Options: nosniff');
    foreach ($headers as $header) {
        header($header);
    }
    echo json_encode($body, JSON_HEX_TAG | JSON_HEX_AMP | JSON_HEX_APOS | JSON_HEX_QUOT |
        JSON_UNESCAPED_UNICODE);
}

// A broken setting, an unwritable directory or any other fault: the owner
// reads the reason in the server's log, the visitor gets one plain
// sentence.
function hx_run(callable $body): void
{
    try {
        $body();
    } catch (Throwable $failure) {
        $what = $failure instanceof HxFailure ? '' : get_class($failure) . ' at ' .
            basename($failure->getFile()) . ':' . $failure->getLine() . ': ';
        error_log('halvex site: ' . $what . $failure->getMessage());
        hx_send_json(500, ['error' => HX_UNAVAILABLE, 'reason' => 'unavailable']);
    }
}
