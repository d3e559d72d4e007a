// Linked with the whole archive of one layer; it has nothing to run.
int main()
{
    return 0;
}
