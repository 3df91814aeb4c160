/* kexla: a command-line calculator on the exported interface. */
#include <stdio.h>

#include "kxeval.h"

int main(void) {
  puts("kexla 0.1.0");
  return 0;
}
