/** The self-test's report: the page put back to a fresh demo, the verdict in the title and the `selftest` element. */
import { fitView } from "../camera/camera";
import { type Check, reportText } from "./checks";
import { removeSelfTestStore } from "./drive";
import { hooks } from "../ui/hooks";
import type { SelfTestTools } from "./tools";

declare global {
  interface Window {
    /** The checks of the last self-test run, in run order. */
    __mmTestResults?: Check[];
  }
}

/** The invisible report element, made once. */
function reportElement(): HTMLElement {
  let pre = document.getElementById("selftest");
  if (!pre) {
    pre = document.createElement("pre");
    pre.id = "selftest";
    pre.style.position = "fixed";
    pre.style.left = "-9999px";
    pre.style.top = "0";
    document.body.appendChild(pre);
  }
  return pre;
}

/** Resets the page to the demo and removes the self-test's store, then writes the verdict (title, report element, `__mmTestResults`). */
export function reportSelfTest(checks: Check[], tools: SelfTestTools): void {
  try {
    tools.reseed();
    // A save still scheduled by the last actions (or by placing the fresh demo) would write the
    // store back after the key is gone: it runs now, and the key is removed after it.
    hooks.saveNow();
  } catch (error) {
    // The verdict matters more than the tidy page behind it; the reason goes to the console.
    console.error("Could not reset the page after the self-test", error);
  }
  removeSelfTestStore();
  requestAnimationFrame(() => void fitView());
  const { title, text } = reportText(checks);
  reportElement().textContent = text;
  window.__mmTestResults = checks.map((c) => ({ name: c.name, passed: c.passed }));
  document.title = title;
}
