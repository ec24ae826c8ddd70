/* A fixation plug-in that always looks at the same point of the screen: a quarter across, three
   quarters down. */

int GetFixation(float *x, float *y) {
    *x = 0.25f;
    *y = 0.75f;
    return 1;
}
