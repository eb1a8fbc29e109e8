// jsdom has no EventSource; this one is driven by the test, with the states a browser's has.
export class FakeEventSource {
  static made: FakeEventSource[] = [];
  static get last() {
    return FakeEventSource.made.at(-1) ?? null;
  }
  readyState = 0;
  onopen: (() => void) | null = null;
  onmessage: ((message: { data: string }) => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(readonly url: string) {
    FakeEventSource.made.push(this);
  }
  emit(record: unknown) {
    this.onmessage?.({ data: JSON.stringify(record) });
  }
  open() {
    if (this.readyState === 2) throw new Error("a closed source never opens again");
    this.readyState = 1;
    this.onopen?.();
  }
  /** An answer other than 200: the source gives up for good. */
  refuse() {
    this.readyState = 2;
    this.onerror?.();
  }
  /** A stream that ends: the source asks again by itself. */
  drop() {
    this.readyState = 0;
    this.onerror?.();
  }
  close() {
    this.readyState = 2;
  }
}
