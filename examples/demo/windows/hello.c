/* The Windows demo's started program, doing what the Linux demo's hello.sh does: it leaves a note
 * in its folder (the installer starts it there) to show that it ran. A GUI-subsystem program with
 * no window of its own: a console program would open a console window that takes the keyboard
 * from the installer's window. */
#include <stdio.h>

int main(void) {
  FILE* f = fopen("started.txt", "w");
  if (!f) return 1;
  fputs("started by the demo installer\n", f);
  return fclose(f) != 0;
}
