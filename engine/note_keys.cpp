// Note keys as typed in the tracker: two rows of the keyboard for the octave
// below middle C and the octave from it, the row of letters and digits above
// for the 17 semitones beyond. Every other code plays middle C.
#include "engine/note_keys.h"

const double NoteKeyTable[128] = {
    0, 0, 0, 0, 0, 0, 0, 0,  // 0x00  . . . . . . . .
    0, 0, 0, 0, 0, 0, 0, 0,  // 0x08  . . . . . . . .
    0, 0, 0, 0, 0, 0, 0, 0,  // 0x10  . . . . . . . .
    0, 0, 0, 0, 0, 0, 0, 0,  // 0x18  . . . . . . . .
    0, 0, 0, 0, 0, 0, 0, 0,  // 0x20  . ! " # $ % & '
    0, 0, 0, 0, 0, 0, 0, 0,  // 0x28  ( ) * + , - . /
    27, 0, 13, 15, 0, 18, 20, 22,  // 0x30  0 1 2 3 4 5 6 7
    0, 25, 0, 0, 0, 0, 0, 0,  // 0x38  8 9 : ; < = > ?
    0, 0, 7, 4, 3, 16, 0, 6,  // 0x40  @ A B C D E F G
    8, 24, 10, 0, 0, 11, 9, 26,  // 0x48  H I J K L M N O
    28, 12, 17, 1, 19, 23, 5, 14,  // 0x50  P Q R S T U V W
    2, 21, 0, 0, 0, 0, 0, 0,  // 0x58  X Y Z [ \ ] ^ _
    0, 0, -5, -8, -9, 0, 0, -6,  // 0x60  ` a b c d e f g
    -4, 0, -2, 0, 0, -1, -3, 0,  // 0x68  h i j k l m n o
    0, 0, 0, -11, 0, 0, -7, 0,  // 0x70  p q r s t u v w
    -10, 0, -12, 0, 0, 0, 0, 0,  // 0x78  x y z { | } ~ .
};

double notePitch(int32_t key) {
    if (key < 0 || key >= 128) return 0.0;
    return NoteKeyTable[key];
}
