/* Prints one period of the sine table that vostrel-batch made at build
 * time, one entry a line, then the table's size and its extremes. */
#include <stdio.h>

#include "sine.h"

int main(void) {
  const unsigned count = sizeof sine / sizeof sine[0];
  int lowest = sine[0];
  int highest = sine[0];
  for (unsigned i = 0; i < count; ++i) {
    printf("%d\n", sine[i]);
    if (sine[i] < lowest) lowest = sine[i];
    if (sine[i] > highest) highest = sine[i];
  }
  printf("%u entries from %d to %d\n", count, lowest, highest);
  return 0;
}
