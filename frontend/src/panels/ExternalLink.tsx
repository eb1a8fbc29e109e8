// An anchor that never navigates the page: a click opens its address in the
// system browser instead. Only web addresses leave the page.
import { useCallback } from "react";
import type { MouseEvent, ReactNode } from "react";
import { isWebAddress } from "../bridge";
import { useBridge } from "../bridge/BridgeProvider";
import "./ExternalLink.css";

export interface ExternalLinkProps {
  href?: string;
  className?: string;
  children?: ReactNode;
}

/** Opens an address in the system browser; anything but http(s) is ignored. */
export function useOpenExternal(): (url: string) => void {
  const bridge = useBridge();
  return useCallback(
    (url: string) => {
      if (!isWebAddress(url)) return;
      bridge.shell.openURL(url).catch(() => undefined);
    },
    [bridge],
  );
}

export function ExternalLink({ href, className, children }: ExternalLinkProps) {
  const openExternal = useOpenExternal();
  const open = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    openExternal(href ?? "");
  };
  return (
    <a
      href="#"
      draggable={false}
      className={className ? `app-external-link ${className}` : "app-external-link"}
      onClick={open}
    >
      {children}
    </a>
  );
}
