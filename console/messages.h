#pragma once

// Every text that either program shows on the console, in one place, in readable
// UTF-8. The build also writes them as CP932 (cmake/console_text.cmake); the code
// uses each name below as a `const char*` in the encoding chosen at run time for
// the console (console/console_text.h): UTF-8 where the locale's codeset is
// UTF-8, CP932 otherwise. Prompts have no line end; messages end with the
// full-width full stop and a line end.

namespace console_source {

// The start of either program: the floating-point environment is not the one
// the output bytes need (rounding to nearest, subnormal numbers kept).
inline constexpr char MESSAGE_INEXACT_ARITHMETIC[] =
    "浮動小数点演算の設定が既定（最近接への丸め，非正規化数あり）と異なるので終了します．\n";

// Slot operations.
inline constexpr char PROMPT_THRESHOLD[] = "２値化のしきい値（0-255）：";
inline constexpr char MESSAGE_THRESHOLD_MISSING[] = "しきい値が入力されませんでした．\n";

// File names.
inline constexpr char PROMPT_INPUT_FILE[] = "入力ファイル名 (*.pgm) : ";
inline constexpr char PROMPT_OUTPUT_FILE[] = "出力ファイル名 (*.pgm) : ";
inline constexpr char MESSAGE_NAME_MISSING[] = "ファイル名が入力されませんでした．\n";
inline constexpr char MESSAGE_NAME_TOO_LONG[] = "ファイル名が長すぎます（255 文字まで）．\n";
// A typed name that holds a NUL byte, which no file name can hold.
inline constexpr char MESSAGE_NAME_HAS_NUL[] = "ファイル名に NUL 文字が含まれています．\n";

// Reading a PGM file.
inline constexpr char MESSAGE_NO_SUCH_FILE[] = "その名前のファイルは存在しません．\n";
// The file exists but cannot be read: no permission, a directory, a read error.
inline constexpr char MESSAGE_CANNOT_READ[] = "ファイルを読み込めません．\n";
inline constexpr char MESSAGE_NOT_P5[] = "ファイルのフォーマットが P5 とは異なります．\n";
inline constexpr char MESSAGE_HEADER_CUT[] = "ファイルのヘッダが途中で終わっています．\n";
// A header line that gives no number where one is due, or that is too long.
inline constexpr char MESSAGE_HEADER_BROKEN[] = "ファイルのヘッダが壊れています．\n";
inline constexpr char FORMAT_ECHO_SIZE[] = "横の画素数 = %d, 縦の画素数 = %d\n";
inline constexpr char FORMAT_ECHO_MAX_GRAY[] = "最大階調値 = %d\n";
inline constexpr char FORMAT_SIZE_TOO_LARGE[] = "想定値 %d x %d を超えています．\n";
inline constexpr char MESSAGE_USE_SMALLER_IMAGE[] = "もう少し小さな画像を使って下さい．\n";
inline constexpr char MESSAGE_SIZE_NEGATIVE[] = "画素数が負の値になっています．\n";
inline constexpr char MESSAGE_BAD_MAX_GRAY[] = "最大階調値が不適切です．\n";
inline constexpr char MESSAGE_RASTER_CUT[] = "画像データが途中で終わっています．\n";
// With --any-image: a file that is neither raw (P5) nor plain (P2) PGM.
inline constexpr char MESSAGE_NOT_PGM[] = "ファイルのフォーマットが P5 とも P2 とも異なります．\n";
// With --any-image: a width or height of 0 or above 65535.
inline constexpr char MESSAGE_SIZE_OUT_OF_RANGE[] = "画素数が 1 から 65535 の範囲にありません．\n";
// With --any-image: a maximum grey level of 0 or above 65535.
inline constexpr char MESSAGE_MAX_GRAY_OUT_OF_RANGE[] =
    "最大階調値が 1 から 65535 の範囲にありません．\n";
inline constexpr char MESSAGE_SAMPLE_ABOVE_MAX[] = "最大階調値を超える画素値があります．\n";
// A plain (P2) raster with something that is not a decimal number.
inline constexpr char MESSAGE_PLAIN_NOT_NUMBER[] = "画像データに数値でないものがあります．\n";
// %s: the bytes the run needs for the image, in decimal.
inline constexpr char FORMAT_MEMORY_SHORT[] =
    "画像を処理するメモリが足りません（%s バイトが必要です）．\n";
inline constexpr char MESSAGE_READ_DONE[] = "画像は正常に読み込まれました．\n";

// Writing a PGM file.
inline constexpr char MESSAGE_CANNOT_OPEN[] = "ファイルをオープンできません．\n";
inline constexpr char MESSAGE_WRITE_FAILED[] = "ファイルへの書き込みに失敗しました．\n";
inline constexpr char MESSAGE_OUTPUT_IS_CONSOLE[] = "出力ファイルが標準出力と同じファイルです．\n";
inline constexpr char MESSAGE_WRITE_DONE[] = "画像は正常に出力されました．\n";

// The spectrum tool.
inline constexpr char MESSAGE_NOT_SQUARE[] = "縦と横の画素数が異なっているので終了します．\n";
inline constexpr char MESSAGE_SOURCE_DATA[] = "\n読み込んだ画像を元データにします．\n";
inline constexpr char MESSAGE_PROFILE_DONE[] = "動径プロファイルは正常に出力されました．\n";
// The profile would replace the spectrum image just written.
inline constexpr char MESSAGE_PROFILE_IS_OUTPUT[] =
    "プロファイルのファイルが出力ファイルと同じファイルです．\n";
// A secondary output (the power, the profile) that names the spectrum image just
// written. %s: its option, as typed before "=".
inline constexpr char FORMAT_OUTPUT_IS_IMAGE[] =
    "%s に指定したファイルが出力ファイルと同じファイルです．\n";
// The profile would replace the power file just written. %s, %s: the options.
inline constexpr char FORMAT_OUTPUT_IS_OTHER_OUTPUT[] =
    "%s に指定したファイルが %s に指定したファイルと同じファイルです．\n";
inline constexpr char MESSAGE_POWER_DONE[] = "パワーの FITS ファイルは正常に出力されました．\n";
// A secondary output (the profile, ...) that names the run's input file.
// %s: its option, as typed before "=".
inline constexpr char FORMAT_OUTPUT_IS_INPUT[] =
    "%s に指定したファイルが入力ファイルと同じファイルです．\n";

// Tiles and averages. %d x %d: the sides of the tile, then of the image.
inline constexpr char FORMAT_TILE_TOO_LARGE[] = "タイル %d x %d が画像 %d x %d に収まりません．\n";
// %s: the list's name; then the name of an image of the list.
inline constexpr char FORMAT_LIST_CANNOT_READ[] = "リスト %s を読み込めません．\n";
// %s: an output's name as given; the list would be lost under it.
inline constexpr char FORMAT_OUTPUT_IS_LIST[] = "出力ファイル %s がリストと同じファイルです．\n";
inline constexpr char MESSAGE_LIST_EMPTY[] = "リストに画像のファイル名がありません．\n";
inline constexpr char FORMAT_LIST_NO_SUCH_FILE[] = "リストの画像 %s は存在しません．\n";
inline constexpr char FORMAT_LIST_CANNOT_READ_IMAGE[] = "リストの画像 %s を読み込めません．\n";
// %s: the image's name, its sides, the first image's sides.
inline constexpr char FORMAT_LIST_SHAPE_DIFFERS[] =
    "リストの画像 %s の大きさ %d x %d が最初の画像の %d x %d と異なります．\n";
// %s: the tiles of all images; %d x %d: the tile; %d x %d: tiles across and down an image;
// %s: the pixels of an image that no tile holds.
inline constexpr char FORMAT_TILES_USED[] =
    "%s 枚のタイル（%d x %d，画像ごとに横 %d x 縦 %d）のパワーを平均します．"
    "どのタイルにも入らない画素は画像ごとに %s 個です．\n";
// %s: the images of the list.
inline constexpr char FORMAT_IMAGES_AVERAGED[] = "%s 枚の画像のパワーを平均しました．\n";

// Standard input and output ("-" as a name on the command line).
inline constexpr char MESSAGE_STANDARD_INPUT_NEEDS_NAMES[] =
    "標準入力から読むときは，出力ファイル名も引数で指定して下さい．\n";
inline constexpr char MESSAGE_TWO_STANDARD_OUTPUTS[] =
    "標準出力に出力できるファイルは一つだけです．\n";

// The end of every run, on standard error: standard output could not take the
// run's text.
inline constexpr char MESSAGE_CONSOLE_FAILED[] = "標準出力に書き込めませんでした．\n";

// The command line. Option names stay as they are typed.
// %s: the option as typed.
inline constexpr char FORMAT_UNKNOWN_OPTION[] = "不明なオプション %s が指定されました．\n";
inline constexpr char MESSAGE_TOO_MANY_NAMES[] = "引数が多すぎます．\n";
// %s: the option's name, without its value.
inline constexpr char FORMAT_REPEATED_OPTION[] = "オプション %s が二回以上指定されました．\n";
inline constexpr char MESSAGE_UNKNOWN_WINDOW[] =
    "窓関数の名前が不明です（hann，hamming，blackman，tukey:ALPHA か none）．\n";
inline constexpr char MESSAGE_BAD_TUKEY_ALPHA[] =
    "tukey の ALPHA は 0 より大きく 1 以下の小数で指定して下さい．\n";
inline constexpr char MESSAGE_UNKNOWN_DETREND[] =
    "トレンド除去の方法が不明です（none，mean か plane）．\n";
inline constexpr char MESSAGE_BAD_TILE[] =
    "タイルの大きさは 8 以上の整数 S か SxT で指定して下さい．\n";
inline constexpr char MESSAGE_BAD_OVERLAP[] =
    "タイルの重なりは 0 から 0.75 までの小数で指定して下さい．\n";
inline constexpr char MESSAGE_OVERLAP_WITHOUT_TILE[] =
    "--overlap は --tile と一緒に指定して下さい．\n";
inline constexpr char MESSAGE_AVERAGE_LIST_MISSING[] =
    "--average にリストのファイル名が指定されていません．\n";
// With --average the images come from the list: the one name is the output.
inline constexpr char MESSAGE_AVERAGE_WITH_INPUT[] =
    "--average を指定したときは入力ファイル名を指定しません．\n";
inline constexpr char MESSAGE_PROFILE_NAME_MISSING[] =
    "プロファイルのファイル名が指定されていません．\n";
inline constexpr char MESSAGE_POWER_NAME_MISSING[] =
    "パワーの FITS ファイル名が指定されていません．\n";
inline constexpr char MESSAGE_UNKNOWN_SCALE[] =
    "パワーの目盛りの名前が不明です（raw か spectrum か density）．\n";
inline constexpr char MESSAGE_BAD_PIXEL_SIZE[] =
    "画素の大きさは 1e-100 から 1e100 までの正の小数で，DX と DY の比は 64 "
    "倍までで指定して下さい（DX または DX,DY）．\n";
inline constexpr char MESSAGE_BAD_UNIT[] =
    "単位の名前は 1 文字から 16 文字の英数字（A-Z，a-z，0-9，_）で指定して下さい．\n";
inline constexpr char MESSAGE_UNIT_WITHOUT_PIXEL_SIZE[] =
    "--unit を使うときは --pixel-size も指定して下さい．\n";
inline constexpr char MESSAGE_UNKNOWN_RMAX[] =
    "プロファイルの範囲の名前が不明です（nyquist か corner）．\n";
inline constexpr char MESSAGE_BAD_THREAD_COUNT[] =
    "スレッドの数は 1 から 256 までの整数で指定して下さい．\n";

// The usage that --help prints (console/command_line.cpp puts it together):
// its start, each program's names and about lines, each option's text.
inline constexpr char USAGE_START[] = "使い方：";
inline constexpr char USAGE_POWERSPEC_NAMES[] = "[入力ファイル名 [出力ファイル名]]";
inline constexpr char USAGE_POWERSPEC_ABOUT[] =
    "  正方形の PGM (P5) 画像を読み込み，そのパワースペクトルを PGM 画像に出力します．\n"
    "  省略したファイル名は，その場で入力を求めます．\n";
inline constexpr char USAGE_RIPPLEGEN_NAMES[] = "[出力ファイル名]";
inline constexpr char USAGE_RIPPLEGEN_ABOUT[] =
    "  256 x 256 の正弦波の縞模様を PGM (P5) 画像に出力します．\n"
    "  省略したファイル名は，その場で入力を求めます．\n";
// The value of an option that names a file.
inline constexpr char USAGE_FILE_VALUE[] = "ファイル名";
inline constexpr char USAGE_LOG[] = "パワー p を log(1 + p) の目盛りで表示します．";
inline constexpr char USAGE_ANY_IMAGE[] =
    "縦横 65535 画素までのどんな形の画像も，16 ビットと P2 の画像も受け付けます．";
inline constexpr char USAGE_WINDOW[] = "変換の前に掛ける窓関数です．none（既定）は掛けません．";
inline constexpr char USAGE_DETREND[] =
    "変換の前に引くもの：none，mean（平均），plane（最小二乗平面）．"
    "既定は窓関数があれば mean，なければ none です．";
inline constexpr char USAGE_TILE[] =
    "S x T（T を省くと S x S）のタイルごとのパワーを平均します（Welch 法）．";
inline constexpr char USAGE_OVERLAP[] = "タイルの重なり（0 から 0.75，既定 0.5）です．";
// The value of --average.
inline constexpr char USAGE_LIST_VALUE[] = "リスト";
inline constexpr char USAGE_AVERAGE[] =
    "リスト（一行に一つの画像ファイル名，- なら標準入力）の画像のパワーを平均します"
    "（入力ファイル名は指定しません）．";
inline constexpr char USAGE_PROFILE[] =
    "動径方向に平均したパワースペクトルを CSV ファイルに出力します．";
inline constexpr char USAGE_POWER[] =
    "中心に寄せたパワーを FITS ファイル（64 ビット浮動小数点）に出力します．";
inline constexpr char USAGE_SCALE[] =
    "--power と --profile の数値：raw（既定）|F|^2，spectrum 山の高さ，density 密度．";
inline constexpr char USAGE_PIXEL_SIZE[] =
    "画素の大きさ（DY を省くと DX）：周波数を 1 単位あたりの周期数にします．";
inline constexpr char USAGE_UNIT_VALUE[] = "単位";
inline constexpr char USAGE_UNIT[] = "画素の大きさの単位の名前（mm，um，nm，arcsec など）．";
inline constexpr char USAGE_RMAX[] =
    "nyquist（既定）：プロファイルを両軸の帯域に収まるリングまで．corner：四隅まで．";
// The value of --threads.
inline constexpr char USAGE_THREAD_VALUE[] = "N";
inline constexpr char USAGE_THREADS[] =
    "N 個のスレッドで計算します（1 から 256．既定：使えるプロセッサの数．出力はどの N でも同じ）．";
inline constexpr char USAGE_HELP[] = "この説明を表示して終了します．";
inline constexpr char USAGE_VERSION[] = "バージョンを表示して終了します．";
inline constexpr char USAGE_END_OF_OPTIONS[] = "これより後の引数はすべてファイル名とします．";

}  // namespace console_source

// Each name above as `console_text(ConsoleTextId::id_NAME)`; console/console_text.cpp,
// which holds the tables, sees the texts alone.
#ifndef CONSOLE_TEXT_SOURCE_ONLY
#include "console/console_text.h"
#include "console_text_by_name.h"
#endif
